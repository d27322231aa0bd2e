// A fresh temporary data folder per test, removed afterwards, with helpers
// to put bytes into its files and read them back.
#pragma once

#include <string>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const;
    // The file's bytes; "<missing>" or "<directory>" when it is no file.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // A directory standing where a file should go; it holds a file so that
    // nothing can rename over it or remove it by accident.
    void BlockWithDirectory(const std::string& name) const;
    void Unblock(const std::string& name) const;

private:
    std::string path_;
};
