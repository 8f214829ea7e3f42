# The driver INIs another user or a server wrote: arbitrary text as the machine and per-user copies of a
# terminal-server printer's driver INI, through the per-user state computations and the correction, and
# as the server's driver INI, through the remote fetch and list copy.
if(TARGET kvui AND TARGET KVBIDISS)
  file(GLOB kv_fuzz_inst_user_ini_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/entry/inst_*.cpp)
  kv_fuzz_target(inst_user_ini ${CMAKE_CURRENT_LIST_DIR}/inst_user_ini_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/inst_user_ini
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${kv_fuzz_inst_user_ini_sources})
  add_dependencies(inst_user_ini_replay kv_model_data KVBIDISS kvtse)
endif()
