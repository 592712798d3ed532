# The key, push and device-list tasks, the push listener and the driver's
# push commands, all against the service double.
if(TARGET parcelora_testservice_client)
    parcelora_add_gtest(core_push_tasks_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/push_tasks_test.cpp
        LIBS velkaro_core parcelora_testservice_client
        LABELS core)
    add_dependencies(core_push_tasks_test parcelora-testservice)

    parcelora_add_gtest(core_push_listener_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/push_listener_test.cpp
        LIBS velkaro_core parcelora_testservice_client
        LABELS core)
    add_dependencies(core_push_listener_test parcelora-testservice)
endif()

if(TARGET parcelora_testservice_client AND TARGET parcelora-cli)
    parcelora_add_gtest(core_push_driver_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/push_driver_test.cpp
        LIBS velkaro_core parcelora_testservice_client
        LABELS core)
    add_dependencies(core_push_driver_test parcelora-testservice parcelora-cli)
endif()
