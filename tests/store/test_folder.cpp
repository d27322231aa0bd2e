/*
 * Makes a uniquely named directory, writes and reads whole files in it by name, and deletes the
 * tree when the object goes. The constructor settles path_ once, and the other methods build their
 * paths from it. Failed setup and failed writes throw, while the destructor swallows errors.
 */
#include "test_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TestFolder::TestFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, so it needs
    // this writable string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/corvalen-store-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TestFolder::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TestFolder::Read(const std::string& name) const {
    if (std::filesystem::is_directory(PathOf(name))) return "<directory>";
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestFolder::Exists(const std::string& name) const {
    std::error_code ignored;
    // symlink_status doesn't follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name), ignored));
}

void TestFolder::BlockWithDirectory(const std::string& name) const {
    std::filesystem::create_directory(PathOf(name));
    Write(name + "/keep", "x");
}

void TestFolder::Unblock(const std::string& name) const { std::filesystem::remove_all(PathOf(name)); }
