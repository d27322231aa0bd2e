// Two machines, one list: merging another machine's conflicting copy of
// 100,000 sites that differs in 1,000 of them (the merge of the contents
// alone, and the whole change: reading the copies, merging, writing the
// pair, the backup generation and moving the copies away); and checking
// that a pair belongs together, which every load now does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/Coders.h"
#include "store/content_digest.h"
#include "store/ini_file.h"
#include "store/line_file.h"
#include "store/safe_write.h"
#include "store/site_history.h"
#include "store/sitestore.h"
#include "store/sync_merge.h"

namespace {

// Numbers 0 to 99,999 belong to the common base of both copies. The 200 sites each side adds start
// at 100,000, so no added number meets one from the base.
constexpr int kSites = 100000;
constexpr int kDiffering = 1000;

std::string Word(std::mt19937& random, int length) {
    std::uniform_int_distribution<int> letter(0, 25);
    std::string word(static_cast<std::size_t>(length), 'a');
    for (char& c : word) c = static_cast<char>('a' + letter(random));
    return word;
}

// Row k of lines and row k of coded are the same site, so a row is inserted, replaced or erased in
// both lists together. A row's position stops being its number once an earlier row has gone.
struct Copy {
    std::vector<std::string> lines, coded;
    SiteHistory history;
    int next = kSites;
    std::string Passwords() const { return JoinLines(lines); }
    std::string Encoded() const { return JoinLines(coded); }
};

// Eight fields parted by "|". One name fills the name, address, user and e-mail, so a new name
// changes four fields at once, and only the last date varies.
std::string Line(int number, const std::string& name, const std::string& date) {
    return std::to_string(number) + "|" + name + "|https://www." + name + ".example/login|" + name + ".user|" + name +
           "@mail.example|0|05.03.2007|" + date;
}

std::string Coded(const std::string& password) {
    TUUeCoder coder;
    coder.Encode(password);
    return coder.Coded;
}

// This machine's copy, and the other's: 400 sites edited there, 200 deleted
// there, 200 added there, 200 added here (the same numbers on another day, so
// the other's come in under new numbers): 1,000 sites differ.
struct Copies {
    // The fixed seed gives the same sites on every run of a build, so timings of two runs compare
    // the same work.
    Copy mine, theirs;
    Copies() {
        std::mt19937 random(16);
        for (int number = 0; number < kSites; ++number) {
            mine.lines.push_back(Line(number, Word(random, 10), "09.03.2007"));
            mine.coded.push_back(Coded(Word(random, 14)));
        }
        // Taken before the edits and additions, so the two copies are equal in all 100,000 base
        // sites and every later difference is one made below.
        theirs = mine;
        for (int k = 0; k < 400; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * 97;
            // The digest is of the version the edit replaces, so it has to be taken before the two
            // assignments below. Nothing is deleted yet, so the position is still the number: k =
            // 399 gives 38,703, well under the first deleted site.
            theirs.history.NoteEdited(std::to_string(at), "05.03.2007",
                                      SiteVersionDigest(theirs.lines[at], theirs.coded[at]));
            theirs.lines[at] = Line(int(at), "edited" + Word(random, 6), "01.12.2026");
            theirs.coded[at] = Coded(Word(random, 16));
        }
        for (int k = 0; k < 200; ++k) {
            // Each earlier pass took out one row before this one, so the position moves by 6 while
            // the number moves by 7. For k = 1 position 50,006 holds site 50,007; for k = 199
            // position 51,194 holds site 51,393.
            const std::size_t at = 50000 + static_cast<std::size_t>(k) * 7 - static_cast<std::size_t>(k);
            // The number is read from the row, as it no longer equals the position. This must come
            // before the erase, which takes away the text the digest is made from.
            theirs.history.NoteDeleted(RecordNumberField(theirs.lines[at]), "05.03.2007",
                                       SiteVersionDigest(theirs.lines[at], theirs.coded[at]));
            theirs.lines.erase(theirs.lines.begin() + static_cast<std::ptrdiff_t>(at));
            theirs.coded.erase(theirs.coded.begin() + static_cast<std::ptrdiff_t>(at));
        }
        for (int k = 0; k < 200; ++k) {
            theirs.lines.push_back(Line(kSites + k, "theirs" + Word(random, 6), "01.12.2026"));
            theirs.coded.push_back(Coded(Word(random, 12)));
            // Takes the same number as the row just added to the other copy, but with another name
            // and date, so the merge meets two different sites under one number.
            mine.lines.push_back(Line(kSites + k, "mine" + Word(random, 6), "02.12.2026"));
            mine.coded.push_back(Coded(Word(random, 12)));
        }
        // Both copies used 100,000 to 100,199, so the next unused number is 100,200 on either
        // side.
        theirs.next = mine.next = kSites + 200;
    }
};

// Built at the first call and shared by the benchmarks below. It is const because a change made by
// one would alter what the next one measures.
const Copies& TheCopies() {
    static const Copies copies;
    return copies;
}

void BM_MergeContents(benchmark::State& state) {
    const Copies& copies = TheCopies();
    // The texts are joined once, ahead of the loop, so the time is that of the merge alone.
    const std::string minePasswords = copies.mine.Passwords(), mineEncoded = copies.mine.Encoded();
    const std::string theirPasswords = copies.theirs.Passwords(), theirEncoded = copies.theirs.Encoded();
    for (auto _ : state) {
        const MergeResult result = MergeCopies({minePasswords, mineEncoded, copies.mine.history, copies.mine.next, 0},
                                               {theirPasswords, theirEncoded, copies.theirs.history, copies.theirs.next, 0});
        benchmark::DoNotOptimize(result.lines.size());
        // These counts follow from how Copies is built: 200 sites added there, 400 edited there,
        // 200 deleted there. The 200 added on this side are in none of them, so a change to the
        // loops in Copies has to be matched here.
        if (result.cameIn != 200 || result.changed != 400 || result.removed != 200) state.SkipWithError("wrong merge");
    }
}
BENCHMARK(BM_MergeContents)->Unit(benchmark::kMillisecond);

// The copy as Syncthing leaves it beside this machine's files, with its settings.
void PutCopiesInPlace(const std::string& folder) {
    const Copies& copies = TheCopies();
    // The merge changes this machine's files and moves the copies away, so each pass starts again
    // from an empty folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteFileSafely(folder + "/passwords.cvl", copies.mine.Passwords());
    WriteFileSafely(folder + "/encoded.cvl", copies.mine.Encoded());
    const auto settings = [](const Copy& copy, const std::string& path) {
        // The plain file comes first and the history and digests are added to it through IniFile.
        // Written after Save, this line would wipe them out.
        WriteFileSafely(path, "[index]\r\nnext=" + std::to_string(copy.next) + "\r\n");
        IniFile file(path);
        copy.history.WriteInto(file);
        // The digests are of the very texts written to the two data files, so the recorded pair
        // matches what lies on the disk.
        RecordPair(file, {DigestOf(copy.Passwords()), DigestOf(copy.Encoded()), {}});
        file.Save();
    };
    settings(copies.mine, folder + "/settings.cvl");
    // All three files of the other machine carry one mark, which makes them a single conflicting
    // copy; the benchmark expects exactly one to be merged.
    const std::string mark = ".sync-conflict-20261216-101010-ABCDEFG.cvl";
    WriteFileSafely(folder + "/passwords" + mark, copies.theirs.Passwords());
    WriteFileSafely(folder + "/encoded" + mark, copies.theirs.Encoded());
    settings(copies.theirs, folder + "/settings" + mark);
}

void BM_MergeConflictCopiesInTheStore(benchmark::State& state) {
    const char* base = std::getenv("CORVALEN_BENCH_DIR");
    // An empty variable counts as unset. The folder has a fixed name, and whatever is in it is
    // deleted before every pass and after the last.
    const std::string folder = std::string(base && *base ? base : "/tmp") + "/corvalen-sync-bench";
    for (auto _ : state) {
        state.PauseTiming();
        // Writing the files and loading the store are kept out of the time. The store is new in
        // each pass, since the one before has already merged its copies.
        PutCopiesInPlace(folder);
        SiteStore store(folder);
        store.LoadRegs();
        state.ResumeTiming();
        const ConflictMerge merge = store.MergeConflictCopies();
        benchmark::DoNotOptimize(merge.cameIn);
        if (merge.copiesMerged != 1) state.SkipWithError("nothing merged");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MergeConflictCopiesInTheStore)->Unit(benchmark::kMillisecond);

// What the pair check adds to every load and write: the digests of both files
// and of the record numbers.
void BM_PairDigests(benchmark::State& state) {
    const Copies& copies = TheCopies();
    const std::string passwords = copies.mine.Passwords(), encoded = copies.mine.Encoded();
    // Split into lines before the loop, so the third figure is the digest of the numbers without
    // the splitting.
    const LineList lines(passwords);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DigestOf(passwords));
        benchmark::DoNotOptimize(DigestOf(encoded));
        benchmark::DoNotOptimize(NumbersDigest(lines));
    }
}
BENCHMARK(BM_PairDigests)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
