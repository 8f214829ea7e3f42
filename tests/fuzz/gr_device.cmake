# The graphics library's device road: arbitrary bytes as the DEVMODE an application's device context
# hands to the device, then a document of one drawn page. The graphics library and the settings code it
# merges the DEVMODE with are instrumented for the fuzzer.
if(TARGET kvgraphics)
  file(GLOB kv_fuzz_gr_device_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/graphics/*.cpp ${CMAKE_SOURCE_DIR}/common/settings/*.cpp)
  list(REMOVE_ITEM kv_fuzz_gr_device_sources ${CMAKE_SOURCE_DIR}/graphics/gr_load.cpp)
  kv_fuzz_target(gr_device ${CMAKE_CURRENT_LIST_DIR}/gr_device_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/gr_device
                 LIBS kvgraphics INCLUDES ${CMAKE_SOURCE_DIR}/graphics INSTRUMENT ${kv_fuzz_gr_device_sources})
  add_dependencies(gr_device_replay kv_model_data kvdrvspl KV8350us KV8350jp)
endif()
