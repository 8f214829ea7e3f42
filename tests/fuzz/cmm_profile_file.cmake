# The colour-profile dialog's path building and the profile check on arbitrary folder items, typed names
# and file bytes.
if(TARGET kvui)
  kv_fuzz_target(cmm_profile_file ${CMAKE_CURRENT_LIST_DIR}/cmm_profile_file_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/cmm_profile_file
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${CMAKE_SOURCE_DIR}/ui/features/fm_cmm.cpp)
endif()
