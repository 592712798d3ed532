# The core's proxy discovery, local HTTP server and HTTP transports, tested
# against real peers on loopback: nginx, tinyproxy and the curl program.
find_package(CURL REQUIRED)
add_library(parcelora_transport_testpeers STATIC
    ${CMAKE_CURRENT_LIST_DIR}/transport_TestPeers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transport_RawClient.cpp)
target_link_libraries(parcelora_transport_testpeers
    PUBLIC parcelora_testsupport velkaro_core CURL::libcurl)

parcelora_add_gtest(core_proxy_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/proxy_util_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/proxy_hostaddress_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/proxy_tinyproxy_test.cpp
    LIBS parcelora_transport_testpeers
    LABELS core)

parcelora_add_gtest(core_transport_server_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_server_test.cpp
    LIBS parcelora_transport_testpeers
    LABELS core)

parcelora_add_gtest(core_transport_hostile_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/transport_hostile_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/transport_ranges_test.cpp
    LIBS parcelora_transport_testpeers
    LABELS core)

parcelora_add_gtest(core_transport_active_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/transport_active_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/transport_filecallback_test.cpp
    LIBS parcelora_transport_testpeers
    LABELS core)

parcelora_add_gtest(core_transport_parallel_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_parallel_test.cpp
    LIBS parcelora_transport_testpeers
    LABELS core)

# A transfer against a scripted transfer server and peer that speak the
# protocol to the letter (through the service double).
if(TARGET parcelora_transfer_fixture)
    parcelora_add_gtest(core_transport_partspeer_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_protocolpeer_test.cpp
        LIBS parcelora_transfer_fixture parcelora_transport_testpeers
        LABELS core)
    add_dependencies(core_transport_partspeer_test parcelora-testservice)
endif()
