# The presets module over an arbitrary printer section of the driver INI: counts, keys, names and
# comments driven through selection, the name look-ups, the duplicate check, swap and remove-last.
if(TARGET kvui)
  kv_fuzz_target(fm_preset_list ${CMAKE_CURRENT_LIST_DIR}/fm_preset_list_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/fm_preset_list
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${CMAKE_SOURCE_DIR}/ui/features/fm_presets.cpp)
  add_dependencies(fm_preset_list_replay kv_model_data)
endif()
