# V8 is taken only from the copy scripts/setup unpacks into third_party/v8. The
# system's /usr/include/node belongs to another Node.js and holds a different V8.
set(KELVO_V8_ROOT "${CMAKE_SOURCE_DIR}/third_party/v8/root/usr" CACHE PATH "Unpacked libnode-dev tree")
set(_v8_include "${KELVO_V8_ROOT}/include/node")
set(_v8_libdir "${KELVO_V8_ROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT EXISTS "${_v8_include}/v8.h" OR NOT EXISTS "${_v8_libdir}/libnode.so")
  message(FATAL_ERROR "V8 not found under ${KELVO_V8_ROOT}; run scripts/setup first")
endif()

add_library(v8::v8 SHARED IMPORTED GLOBAL)
set_target_properties(v8::v8 PROPERTIES
  IMPORTED_LOCATION "${_v8_libdir}/libnode.so"
  IMPORTED_NO_SONAME OFF)
target_include_directories(v8::v8 SYSTEM INTERFACE "${_v8_include}")
# Debian builds it without pointer compression or the sandbox, so no V8_* defines are needed.
target_link_options(v8::v8 INTERFACE "-Wl,-rpath,${_v8_libdir}")
