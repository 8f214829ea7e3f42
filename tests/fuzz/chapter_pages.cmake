# The chapter dialog's page texts as a user may type them: the character check, the parse of both kinds,
# the sort and the merge into the rows of a context.
if(TARGET kvui)
  kv_fuzz_target(chapter_pages ${CMAKE_CURRENT_LIST_DIR}/chapter_pages_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/chapter_pages
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${CMAKE_SOURCE_DIR}/ui/features/fm_chapters.cpp ${CMAKE_SOURCE_DIR}/common/settings/chapter_module.cpp)
  add_dependencies(chapter_pages_replay kv_model_data kvdrvui KV8350us KV8350jp)
endif()
