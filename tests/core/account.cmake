# The core's account and device-profile tasks and its picture transfers,
# against the service double (and nginx for TLS) on loopback.
if(TARGET parcelora_testservice_client)
    parcelora_add_gtest(core_account_tasks_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_tasks_test.cpp
        LIBS velkaro_core parcelora_testservice_client parcelora_transport_testpeers
        LABELS core)
    add_dependencies(core_account_tasks_test parcelora-testservice)

    parcelora_add_gtest(core_account_picture_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_picture_test.cpp
        LIBS velkaro_core parcelora_testservice_client parcelora_transport_testpeers
        LABELS core)
    add_dependencies(core_account_picture_test parcelora-testservice)
endif()
