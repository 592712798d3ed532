# Downloads of the partner cloud's shared links: the core task against the
# double's partner server, and the driver's receive falling back to it.
# The transfer fixture comes from transfer.cmake (included later); target
# names resolve when the build is generated.
if(TARGET parcelora_testservice_client)
    add_library(parcelora_linksharing_fixture STATIC
        ${CMAKE_CURRENT_LIST_DIR}/linksharing_Fixture.cpp)
    target_include_directories(parcelora_linksharing_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(parcelora_linksharing_fixture PUBLIC parcelora_transfer_fixture)

    parcelora_add_gtest(core_linksharing_task_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/linksharing_task_test.cpp
        LIBS parcelora_linksharing_fixture
        LABELS core)
    add_dependencies(core_linksharing_task_test parcelora-testservice)

    if(TARGET parcelora-cli)
        parcelora_add_gtest(core_linksharing_driver_test
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/linksharing_driver_test.cpp
            LIBS parcelora_linksharing_fixture
            LABELS core)
        add_dependencies(core_linksharing_driver_test parcelora-testservice parcelora-cli)
    endif()
endif()
