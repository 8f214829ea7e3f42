# What a file dialog hands back: arbitrary text as the chosen path (a multiple selection, names with
# blanks, a full 1025-character area) and as the remembered folder of the driver INI.
if(TARGET kvui)
  kv_fuzz_target(fm_file_result ${CMAKE_CURRENT_LIST_DIR}/fm_file_result_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/fm_file_result
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${CMAKE_SOURCE_DIR}/ui/features/fm_file_dialogs.cpp)
  add_dependencies(fm_file_result_replay kv_model_data)
endif()
