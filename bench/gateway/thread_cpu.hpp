// CPU time of a process's threads, summed by thread name: what a request costs each kind of thread (the
// program names its runtime, HTTP client and ledger threads).
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace qn::bench {

// Nanoseconds each thread name has run so far (/proc/PID/task/TID/schedstat); threads that ended are gone.
inline std::map<std::string, double> thread_cpu_ns(const std::string& pid) {
    std::map<std::string, double> by_name;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::ifstream schedstat(task.path() / "schedstat");
        std::string name;
        double ran_ns = 0;
        if (std::getline(comm, name) && schedstat >> ran_ns) by_name[name] += ran_ns;
    }
    return by_name;
}

// What each thread name ran between two readings, in microseconds per request.
inline std::map<std::string, double> cpu_us_per_request(const std::map<std::string, double>& before,
                                                        const std::map<std::string, double>& after,
                                                        int requests) {
    std::map<std::string, double> per_request;
    for (const auto& [name, ns] : after) {
        const auto earlier = before.find(name);
        const double ran = ns - (earlier == before.end() ? 0.0 : earlier->second);
        if (ran > 0) per_request[name] = ran / 1000.0 / requests;
    }
    return per_request;
}

}  // namespace qn::bench
