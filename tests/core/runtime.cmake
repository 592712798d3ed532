parcelora_add_gtest(core_runtime_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/runtime_codecs_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/runtime_task_test.cpp
    LIBS velkaro_core
    LABELS core)

if(TARGET parcelora_testservice_client)
    parcelora_add_gtest(core_rest_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_rest_test.cpp
        LIBS velkaro_core parcelora_testservice_client
        LABELS core)
    add_dependencies(core_rest_test parcelora-testservice)
endif()

parcelora_add_gtest(core_rest_limits_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_rest_limits_test.cpp
    LIBS velkaro_core parcelora_testsupport
    LABELS core)

parcelora_add_gtest(core_json_split_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_json_split_test.cpp
    LIBS velkaro_core
    LABELS core)
