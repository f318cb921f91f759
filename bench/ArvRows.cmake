# The rows on Aravis's fake camera (bench/Arv*.cpp): arvcti.cti through the
# library beside a direct Aravis client; the probe runs in a network
# namespace of its own. Without Aravis the rows report that they are missing.
target_sources(vantixcam-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ArvRows.cpp)
if(TARGET arvcti)
  add_executable(arvcti-bench-probe
    ${CMAKE_CURRENT_LIST_DIR}/ArvProbe.cpp ${CMAKE_CURRENT_LIST_DIR}/ArvLibraryClient.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArvDirectClient.cpp)
  target_include_directories(arvcti-bench-probe PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(arvcti-bench-probe PRIVATE vantixcam vantixcam_stream_counts vantix_platform vantix_tool_support PkgConfig::ARAVIS Threads::Threads)
  vantix_strict(arvcti-bench-probe)
  add_dependencies(vantixcam-bench arvcti-bench-probe arvcti)
endif()
