# What a user types into a number field of the property sheets: arbitrary text parsed at any scale and
# committed through a unit edit, under any language and display unit.
if(TARGET kvui)
  file(GLOB kv_fuzz_ui_typed_number_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/sheets/ctl_edits.cpp
       ${CMAKE_SOURCE_DIR}/ui/sheets/dlg_change.cpp)
  kv_fuzz_target(ui_typed_number ${CMAKE_CURRENT_LIST_DIR}/ui_typed_number_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/ui_typed_number
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${kv_fuzz_ui_typed_number_sources})
  add_dependencies(ui_typed_number_replay kv_model_data)
endif()
