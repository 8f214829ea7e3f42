# The job settings' text checks on arbitrary bytes: paste filters, the merge name and folder, and the
# bundle-name patching of the lock keys.
if(TARGET kvui)
  kv_fuzz_target(job_texts ${CMAKE_CURRENT_LIST_DIR}/job_texts_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/job_texts
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${CMAKE_SOURCE_DIR}/ui/features/fm_job.cpp ${CMAKE_SOURCE_DIR}/ui/features/fm_locks.cpp)
endif()
