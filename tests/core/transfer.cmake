# Transfers by key: the state exchange against scripted answers, sending and
# receiving between two tasks through the service double, and between two
# driver processes.
if(TARGET parcelora_testservice_client)
    add_library(parcelora_transfer_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/transfer_Fixture.cpp)
    target_include_directories(parcelora_transfer_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(parcelora_transfer_fixture
        PUBLIC velkaro_core parcelora_testservice_client)

    parcelora_add_gtest(core_transfer_exchange_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_exchange_test.cpp
        LIBS velkaro_core parcelora_testservice_client
        LABELS core)
    add_dependencies(core_transfer_exchange_test parcelora-testservice)

    parcelora_add_gtest(core_transfer_task_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_task_test.cpp
        LIBS parcelora_transfer_fixture
        LABELS core)
    add_dependencies(core_transfer_task_test parcelora-testservice)

    parcelora_add_gtest(core_transfer_folder_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_folder_test.cpp
        LIBS parcelora_transfer_fixture
        LABELS core)
    add_dependencies(core_transfer_folder_test parcelora-testservice)

    parcelora_add_gtest(core_transfer_driver_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_driver_test.cpp
        LIBS parcelora_transfer_fixture
        LABELS core)
    add_dependencies(core_transfer_driver_test parcelora-testservice parcelora-cli)

    parcelora_add_gtest(core_transfer_source_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_source_test.cpp
        LIBS parcelora_transfer_fixture
        LABELS core)
    add_dependencies(core_transfer_source_test parcelora-testservice parcelora-cli)

    # The same between hosts of their own (network namespaces; needs root).
    parcelora_add_gtest(core_transfer_hosts_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_hosts_test.cpp
        LIBS parcelora_transfer_fixture
        LABELS core)
    add_dependencies(core_transfer_hosts_test parcelora-testservice parcelora-cli)
endif()

if(TARGET parcelora_transfer_fixture)
    parcelora_add_gtest(core_transfer_receive_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_receive_test.cpp
        LIBS parcelora_transfer_fixture
        LABELS core)
    add_dependencies(core_transfer_receive_test parcelora-testservice)
endif()

parcelora_add_gtest(core_transfer_names_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_names_test.cpp
    LIBS velkaro_core
    LABELS core)

parcelora_add_gtest(core_transfer_receivefolder_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_receivefolder_test.cpp
    LIBS velkaro_core
    LABELS core)

parcelora_add_gtest(core_transfer_stretches_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_stretches_test.cpp
    LIBS velkaro_core
    LABELS core)
