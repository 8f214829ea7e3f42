# The administrator's batch file and the installer's install-defaults file of printer set-up: arbitrary
# text as the printer's sections of "ZARN.ini" and "kvuserdef.ini", taken through the batch steps and
# the install-defaults import.
if(TARGET kvui)
  file(GLOB kv_fuzz_inst_batch_ini_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/entry/inst_*.cpp)
  kv_fuzz_target(inst_batch_ini ${CMAKE_CURRENT_LIST_DIR}/inst_batch_ini_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/inst_batch_ini
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${kv_fuzz_inst_batch_ini_sources})
  add_dependencies(inst_batch_ini_replay kv_model_data)
endif()
