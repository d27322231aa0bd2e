#include "ui_bench_data.h"

#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <memory>
#include <iterator>
#include <random>
#include <sstream>

#include "store/Coders.h"
#include "store/tb_functions.h"

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Word(std::mt19937& random, int minLength, int maxLength) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<int> length(minLength, maxLength), letter(0, 51);
    std::string word(std::size_t(length(random)), ' ');
    for (char& c : word) c = letters[letter(random)];
    return word;
}

}  // namespace

void WriteBenchSites(const std::string& folder, int sites) {
    std::mt19937 random(20070305);
    std::string lines, coded;
    lines.reserve(std::size_t(sites) * 110);
    coded.reserve(std::size_t(sites) * 20);
    for (int number = 0; number < sites; ++number) {
        const std::string name = Word(random, 4, 14) + (number % 2 == 0 ? " Shop" : " Forum");
        const std::string host = Word(random, 5, 12);
        const std::string user = Word(random, 4, 10);
        TUUeCoder coder;
        coder.Encode(Word(random, 6, 14));
        lines += std::to_string(number) + "|" + name + "|https://www." + host + ".example.com/login|" + user + "|" +
                 user + "@mail.example.org|" + (number % 3 == 0 ? "-1" : "0") + "|05.03.2007|09.03.2007\r\n";
        coded += coder.Coded + "\r\n";
    }
    std::ofstream(folder + "/passwords.cvl", std::ios::binary) << lines;
    std::ofstream(folder + "/encoded.cvl", std::ios::binary) << coded;
    std::ofstream(folder + "/settings.cvl", std::ios::binary)
        << "[index]\r\nnext=" << sites << "\r\ntotal=" << sites << "\r\n[main]\r\nexit=0\r\n[visual]\r\nsplash=0\r\n";
}

long long ReadAndSplitDataFiles(const std::string& folder) {
    const std::string coded = ReadWhole(folder + "/encoded.cvl");
    const std::string text = ReadWhole(folder + "/passwords.cvl");
    long long fields = static_cast<long long>(coded.size());
    TTbfunc functions;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        fields += static_cast<long long>(functions.Split(text.substr(start, end - start), "|").size());
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return fields;
}

long long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            long long kb = 0;
            fields >> kb;
            return kb;
        }
    }
    return -1;
}

const std::string& SitesFolder(int sites) {
    struct Folder {
        QTemporaryDir dir;
        std::string path;
    };
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& folder = folders[sites];
    if (!folder) {
        folder = std::make_unique<Folder>();
        folder->path = folder->dir.path().toStdString();
        WriteBenchSites(folder->path, sites);
    }
    return folder->path;
}
