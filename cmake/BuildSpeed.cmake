# Compile-time helpers. Most translation units parse the same large third-party headers (Boost.Asio's
# coroutine support, nlohmann-json, GoogleTest) and instantiate the same templates again; precompiled
# headers parse them once a target, and unity batches let a handful of sources share one parse and one
# copy of their common instantiations.
#
#   QN_PCH    precompile the headers below for every target with several sources (default ON)
#   QN_UNITY  compile each such target's sources in batches of QN_UNITY_BATCH (default OFF: a developer's
#             incremental build recompiles one file, not its batch; the test script turns it on)

option(QN_PCH "Precompile the heavy third-party headers" ON)
option(QN_UNITY "Compile sources in unity batches" OFF)
set(QN_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# Headers used by nearly every source: the standard library pieces, JSON and the coroutine vocabulary of
# the runtime (not Beast: only a few sources need it, and they include it themselves).
set(QN_PCH_COMMON
    <algorithm> <array> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional> <map> <memory>
    <mutex> <optional> <span> <string> <string_view> <utility> <variant> <vector>
    <nlohmann/json.hpp>
    <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
    <boost/asio/this_coro.hpp> <boost/asio/use_awaitable.hpp>)
set(QN_PCH_TESTS ${QN_PCH_COMMON} <gtest/gtest.h> <gmock/gmock.h> <future>)

# qn_speed_up(target [TESTS]): the target's precompiled headers (the test set with TESTS) and unity batches.
function(qn_speed_up target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(QN_PCH)
    if(ARG_TESTS)
      target_precompile_headers(${target} PRIVATE ${QN_PCH_TESTS})
    else()
      target_precompile_headers(${target} PRIVATE ${QN_PCH_COMMON})
    endif()
  endif()
  if(QN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QN_UNITY_BATCH})
    # g++ takes a source's anonymous-namespace types for a header's once the source is #included into a
    # batch, and warns about every class (coroutine frames included) that holds one.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# ccache can reuse objects built against a precompiled header once it is told to ignore the header's
# timestamps and the defines baked into it (both are part of the target's flags, which it hashes anyway).
# A launcher given on the command line wins.
function(qn_use_ccache)
  find_program(CCACHE_PROGRAM ccache)
  if(NOT CCACHE_PROGRAM OR CMAKE_CXX_COMPILER_LAUNCHER)
    return()
  endif()
  set(launcher ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
endfunction()
