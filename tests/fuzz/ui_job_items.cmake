# Job items as the job-control library answers them: an in-process library of this target, scripted by
# the input, answers the graphics library's import and the interface library's item walks.
if(TARGET kvui AND TARGET kvgraphics)
  kv_module(kvfuzzjc SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_job_items_library.cpp LIBS kvplatform)
  target_include_directories(kvfuzzjc PRIVATE ${CMAKE_SOURCE_DIR}/common)
  set(kv_fuzz_ui_job_items_sources ${CMAKE_SOURCE_DIR}/graphics/gr_jobctl.cpp
      ${CMAKE_SOURCE_DIR}/ui/entry/ui_job_control.cpp ${CMAKE_SOURCE_DIR}/common/devlink/job_control.cpp)
  kv_fuzz_target(ui_job_items ${CMAKE_CURRENT_LIST_DIR}/ui_job_items_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/ui_job_items
                 LIBS kvui kvgraphics INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry ${CMAKE_SOURCE_DIR}/graphics
                 INSTRUMENT ${kv_fuzz_ui_job_items_sources})
  add_dependencies(ui_job_items_replay kv_model_data kvfuzzjc)
endif()
