// What the store benchmarks share: random words for generated sites, and
// peak memory measured in a process of its own per figure (the benchmark
// runs itself with "--peak MODE FOLDER" and reads the figures it prints).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

inline std::string Word(std::mt19937& random, int shortest, int longest) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<int> length(shortest, longest), letter(0, 51);
    std::string word(std::size_t(length(random)), ' ');
    for (char& c : word) c = letters[letter(random)];
    return word;
}

// The process's peak resident memory (VmHWM) in kB, -1 when unknown.
inline long long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// Lets the peak start again from what is resident now.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs this benchmark again as "--peak mode folder" and returns the numbers
// it printed; empty or short when the child failed.
inline std::vector<long long> RunPeak(const std::string& mode, const std::string& folder) {
    const std::string command =
        std::filesystem::read_symlink("/proc/self/exe").string() + " --peak " + mode + " " + folder;
    std::vector<long long> figures;
    if (FILE* child = ::popen(command.c_str(), "r")) {
        long long figure = 0;
        while (std::fscanf(child, "%lld", &figure) == 1) figures.push_back(figure);
        ::pclose(child);
    }
    return figures;
}
