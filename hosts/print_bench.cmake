# A printed job beside the peer's rendering of the same drawing: built only where the peer program is found.
find_program(KV_GS_PROGRAM gs)
if(KV_GS_PROGRAM AND TARGET kvhost)
  kv_benchmark(print_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/bench/print_bench.cpp LIBS PNG::PNG)
  if(TARGET print_bench)
    # kvhost and the driver set its set-up installs (the README's run target, defined after this file).
    cmake_language(DEFER CALL add_dependencies print_bench kv_run)
    target_compile_definitions(print_bench PRIVATE KV_PEER_GS="${KV_GS_PROGRAM}" KV_HOST_PROGRAM="$<TARGET_FILE:kvhost>")
  endif()
endif()
