# Capability requests of the driver API: any id at any agreed version, counted, then filled.
if(TARGET kvapi)
  file(GLOB kv_fuzz_api_caps_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/api/*.cpp)
  list(REMOVE_ITEM kv_fuzz_api_caps_sources ${CMAKE_SOURCE_DIR}/api/api_load.cpp)
  kv_fuzz_target(api_caps ${CMAKE_CURRENT_LIST_DIR}/api_caps_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/api_caps
                 LIBS kvapi INCLUDES ${CMAKE_SOURCE_DIR}/api ${CMAKE_SOURCE_DIR}/api/include
                 INSTRUMENT ${kv_fuzz_api_caps_sources})
  add_dependencies(api_caps_replay kv_model_data kvdrvui KV8350us KV8350jp)
endif()
