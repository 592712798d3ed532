parcelora_add_gtest(core_identity_facts_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/identity_facts_test.cpp
    LIBS velkaro_core
    LABELS core)

if(TARGET parcelora_testservice_client)
    parcelora_add_gtest(core_identity_auth_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/identity_auth_test.cpp
        LIBS velkaro_core parcelora_testservice_client
        LABELS core)
    add_dependencies(core_identity_auth_test parcelora-testservice)
endif()
