/*
 * Cuts the body of a vault into segments and opens or seals them on several threads. PlanBody
 * works out where each segment lies, and both directions follow that plan. OpenBody lets threads
 * draw segments from a shared counter and decrypt straight into the sections' blocks. BodySealer
 * works through its Pipeline: Add gathers plain bytes into slots, threads seal them side by side,
 * and each waits its turn to write, so the output keeps file order. The writer may therefore run
 * on a sealing thread, though never on two at once. Finish must follow the last Add, as it waits
 * for outstanding jobs and passes on a failed write.
 */
#include "store/vault_body.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "store/secret_memory.h"
#include "store/store_errors.h"

namespace {

// 2 * 65536 = 131072 plain bytes; only the last segment of a section may be shorter.
constexpr std::size_t kSegmentSize = kVaultSegmentParts * kVaultPartSize;
constexpr std::size_t kSealedPart = kVaultPartSize + kVaultPartExtra;
constexpr unsigned char kMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
// A segment's own stream is bound to the vault's header and its number.
constexpr std::size_t kSegmentBindingSize = kVaultHeaderSize + 8;

// The number is stored lowest byte first, whatever the machine's byte order. Sealing and opening
// both build the binding here, so a change to it makes existing later segments unreadable.
void BindingOf(const unsigned char* header, std::uint64_t number, unsigned char* binding) {
    std::memcpy(binding, header, kVaultHeaderSize);
    for (int k = 0; k < 8; ++k) binding[kVaultHeaderSize + k] = static_cast<unsigned char>(number >> (8 * k));
}

StoreError SectionsChanged() {
    return StoreError("The sites changed while the vault was being written, so it was not written");
}

// Reads exactly length bytes at offset, or fewer where the file ends.
std::size_t ReadAt(int fd, const std::string& path, unsigned char* into, std::size_t length, std::uint64_t offset) {
    // pread takes its own offset and leaves the file position alone, so several threads can read
    // through one descriptor. A short count is not an error here; the callers compare it with what
    // they asked for.
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw CannotOpenError(path, errno);
        }
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    return got;
}

// The stream state of one thread, in locked memory and wiped at the end.
class ThreadStream {
public:
    ThreadStream() : bytes_(sizeof(VaultStreamState)) {}
    VaultStreamState* get() { return reinterpret_cast<VaultStreamState*>(bytes_.data()); }

private:
    SecretBytes bytes_;
};

}  // namespace

// Counted span by span, because a part never runs from one section into the next: spans of 70000
// and 10 bytes make 2 + 1 = 3 parts.
std::uint64_t BodySegment::Parts() const {
    std::uint64_t parts = 0;
    for (int k = 0; k < spanCount; ++k) parts += spans[k].Parts();
    return parts;
}

// Plain bytes, plus the extra bytes of each part, plus a stream header for every segment but
// number 0. With 24 header bytes and 17 extra ones, 100000 plain bytes take 100034 in segment 0
// and 100058 in a later one.
std::uint64_t BodySegment::SealedLength() const {
    std::uint64_t length = OwnStream() ? kVaultStreamHeaderSize : 0;
    for (int k = 0; k < spanCount; ++k) length += spans[k].length;
    return length + Parts() * kVaultPartExtra;
}

// Lays the segments end to end after the sealed sizes. Sections of 200000 and 10 bytes in format 2
// start at 120 + 16 + 17 = 153: segment 0 holds 131072 bytes in parts 1 and 2, segment 1 at 131259
// holds 68928 in parts 3 and 4, segment 2 at 200245 holds 10 in part 5, and the file ends at
// 200296.
BodyPlan PlanBody(std::uint32_t formatVersion, const std::uint64_t sectionSizes[2], std::uint64_t defaultsSize) {
    BodyPlan plan;
    std::uint64_t fileAt = kVaultHeaderSize + kVaultSizesSize + kVaultPartExtra;
    // Default values of zero bytes still take up their sealed part's extra bytes, so the offset
    // moves even then.
    if (formatVersion >= kVaultDefaultsFormat)
        fileAt += kVaultDefaultsSizeSize + defaultsSize + kVaultPartExtra;
    // The segment's number and spans must be set before this call: SealedLength counts a stream
    // header by the number. firstPart is taken before the total grows, which makes it count from
    // 1.
    const auto add = [&](BodySegment segment) {
        segment.fileAt = fileAt;
        segment.firstPart = plan.parts + 1;
        fileAt += segment.SealedLength();
        plan.parts += segment.Parts();
        plan.segments.push_back(segment);
    };
    if (formatVersion == 1) {
        BodySegment whole;
        // An empty section gets no span, so no part of zero length arises. The number stays 0,
        // which marks the segment as continuing the header's stream.
        for (int section = 0; section < 2; ++section)
            if (sectionSizes[section] > 0) whole.spans[whole.spanCount++] = {section, 0, sectionSizes[section]};
        if (whole.spanCount > 0) add(whole);
    } else {
        for (int section = 0; section < 2; ++section) {
            // Each section starts a segment of its own, and an empty section adds none.
            for (std::uint64_t at = 0; at < sectionSizes[section]; at += kSegmentSize) {
                BodySegment segment;
                // Numbers run on across both sections. If the first section is empty, the second
                // one's first segment is number 0 and continues the header's stream.
                segment.number = plan.segments.size();
                segment.spans[0] = {section, at, std::min<std::uint64_t>(kSegmentSize, sectionSizes[section] - at)};
                segment.spanCount = 1;
                add(segment);
            }
        }
    }
    plan.fileSize = fileAt;
    return plan;
}

// hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into one
// thread.
unsigned VaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

namespace {

// Opens one segment into the sections.
void OpenSegment(int fd, const std::string& path, const BodyPlan& plan, const BodySegment& segment,
                 const unsigned char* streamKey, const unsigned char* header, const VaultStreamState& first,
                 unsigned char* const sections[2], VaultStreamState* state, std::vector<unsigned char>& buffer) {
    // The file offset and part number advance together with the stream state, which must see the
    // parts in the order they were sealed.
    std::uint64_t fileAt = segment.fileAt;
    std::uint64_t part = segment.firstPart;
    // Takes part by reference, so the message names the part reached when it is thrown.
    const auto cutShort = [&] { return BodyDamage{"it is cut short (it ends in part " + std::to_string(part) + ")"}; };
    unsigned char binding[kSegmentBindingSize];
    const unsigned char* extra = nullptr;
    std::size_t extraLength = 0;
    if (segment.OwnStream()) {
        if (ReadAt(fd, path, buffer.data(), kVaultStreamHeaderSize, fileAt) < kVaultStreamHeaderSize) throw cutShort();
        fileAt += kVaultStreamHeaderSize;
        ::crypto_secretstream_xchacha20poly1305_init_pull(state, buffer.data(), streamKey);
        BindingOf(header, segment.number, binding);
        extra = binding;
        extraLength = sizeof binding;
    } else {
        *state = first;
    }
    // No segment in a plan is without parts, so this does not fall below firstPart.
    const std::uint64_t lastPart = segment.firstPart + segment.Parts() - 1;
    for (int k = 0; k < segment.spanCount; ++k) {
        const SectionSpan& span = segment.spans[k];
        unsigned char* const out = sections[span.section] + span.at;
        // The part number runs on from span to span, while the cutting into parts starts afresh
        // with each span, just as Parts counts them.
        for (std::uint64_t done = 0; done < span.length; done += kVaultPartSize, ++part) {
            const std::size_t plain =
                static_cast<std::size_t>(std::min<std::uint64_t>(kVaultPartSize, span.length - done));
            const std::size_t sealed = plain + kVaultPartExtra;
            // buffer holds kSealedPart bytes, the largest a sealed part can be, and is used again
            // for every part.
            if (ReadAt(fd, path, buffer.data(), sealed, fileAt) < sealed) throw cutShort();
            fileAt += sealed;
            unsigned long long length = 0;
            unsigned char tag = 0;
            if (::crypto_secretstream_xchacha20poly1305_pull(state, out + done, &length, &tag, buffer.data(), sealed,
                                                             extra, extraLength) != 0 ||
                length != plain) {
                throw BodyDamage{"its contents are damaged (part " + std::to_string(part) + " of " +
                                 std::to_string(plan.parts) + " does not authenticate)"};
            }
            // The binding goes with the first part alone. Seal does the same, and any difference
            // between the two would fail authentication.
            extra = nullptr;
            extraLength = 0;
            // Authentication alone does not show where a stream should stop. The final tag must be
            // on the segment's last part and on none before it.
            if (tag != (part == lastPart ? kFinal : kMessage)) {
                throw BodyDamage{"its contents are damaged (a misplaced end mark in part " + std::to_string(part) +
                                 ")"};
            }
        }
    }
}

}  // namespace

// Each segment decrypts into its own range of the sections, so the threads need no lock for the
// output. The lock guards only the record of the failure.
void OpenBody(int fd, const std::string& path, const BodyPlan& plan, const unsigned char* streamKey,
              const unsigned char* header, const VaultStreamState& stream, unsigned char* const sections[2]) {
    const std::size_t count = plan.segments.size();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    // The failure of the segment first in the file: segments are taken in
    // order, so every one before a failed one is opened to its end.
    std::size_t failedAt = count;
    std::optional<BodyDamage> damage;
    std::exception_ptr error;

    const auto work = [&] {
        ThreadStream state;
        std::vector<unsigned char> buffer(kSealedPart);
        // The flag is looked at between segments only. A thread already busy with an earlier
        // segment finishes it and can still report a failure that comes first in the file.
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t at = next.fetch_add(1);
            if (at >= count) return;
            try {
                OpenSegment(fd, path, plan, plan.segments[at], streamKey, header, stream, sections, state.get(),
                            buffer);
            } catch (const BodyDamage& each) {
                const std::lock_guard<std::mutex> hold(failureLock);
                // failedAt starts at count, so the first failure is always recorded; later ones
                // replace it only from a lower segment. If segment 7 fails and then 5, 5 is
                // reported.
                if (at < failedAt) {
                    failedAt = at;
                    damage = each;
                    // Each branch clears the other's result, so at most one of damage and error is
                    // set at the end.
                    error = nullptr;
                }
                failed = true;
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (at < failedAt) {
                    failedAt = at;
                    damage.reset();
                    error = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    // With no segments this is 0: no helper starts, and the caller's own work returns at once.
    const std::size_t threads = std::min<std::size_t>(VaultThreads(), count);
    // Counts from 1 because the calling thread does a share itself.
    for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(work);
    work();
    // Joining comes before damage and error are read, which is why they need no lock below.
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
    if (damage) throw *damage;
}

// Sealing in slots: the caller fills a slot with the plain bytes of two
// segments in a row (or points it at them where a piece holds a segment
// whole) and hands it to the sealing threads. The thread that sealed a slot
// also writes it, when its turn comes, while its bytes are still in that
// processor's cache; the slot is then free for later segments. A slot per
// thread and one more keep every thread busy with little memory and few
// hand-overs between threads.
class BodySealer::Pipeline {
public:
    // Keeps references to the plan and the writer and pointers to the key and header, so all four
    // must outlive the pipeline. The stream state is copied.
    Pipeline(const BodyPlan& plan, const unsigned char* streamKey, const unsigned char* header,
             const VaultStreamState& stream, const Writer& write)
        : plan_(plan), streamKey_(streamKey), header_(header), write_(write) {
        *first_.get() = stream;
        // What each section still has to deliver; Add counts it down and Finish expects zero.
        left_[0] = left_[1] = 0;
        for (const BodySegment& segment : plan.segments)
            for (int k = 0; k < segment.spanCount; ++k) left_[segment.spans[k].section] += segment.spans[k].length;
        // Rounded up, so an odd last segment gets a job of its own: 5 segments make 3 jobs.
        jobs_ = (plan.segments.size() + kJobSegments - 1) / kJobSegments;
        const std::size_t sealers = std::min<std::size_t>(VaultThreads(), jobs_);
        // With one job or one processor no thread is started, and a single slot is filled, sealed
        // and written by the caller.
        slots_.resize(sealers > 1 ? sealers + 1 : 1);
        for (Slot& slot : slots_) slot.sealed.resize(kJobSegments * kSealedSegment);
        if (sealers > 1)
            for (std::size_t k = 0; k < sealers; ++k) sealers_.emplace_back([this] { SealInTurn(); });
    }
    ~Pipeline() {
        {
            // Set under the lock, so a thread that has just tested its condition and is about to
            // sleep cannot miss the wake-up. The threads use the members, so they must be joined
            // before those are destroyed.
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        progress_.notify_all();
        for (std::thread& sealer : sealers_) sealer.join();
    }

    // Pieces may be cut anywhere; filling_ and filled_ carry the position from one call to the
    // next. A piece can complete several segments or only add to one.
    void Add(int section, std::string_view piece) {
        if (piece.size() > left_[section]) throw SectionsChanged();
        left_[section] -= piece.size();
        while (!piece.empty()) {
            if (filling_ >= plan_.segments.size()) throw SectionsChanged();
            const SectionSpan& span = plan_.segments[filling_].spans[0];
            // Bytes of the second section may not come while a segment of the first is still open.
            if (span.section != section) throw SectionsChanged();
            const std::size_t job = filling_ / kJobSegments, inJob = filling_ % kJobSegments;
            // True only at the first byte of a job, so its slot is claimed once. The call may wait
            // for an earlier job to be written, which limits how far the caller runs ahead.
            if (inJob == 0 && filled_ == 0) TakeSlot(job);
            Slot& slot = slots_[job % slots_.size()];
            // Only at a segment's start: once some bytes are copied, the rest must follow them
            // into the same block.
            if (filled_ == 0 && piece.size() >= span.length) {
                // The whole segment in one piece: sealed from where it is.
                slot.sources[inJob] = reinterpret_cast<const unsigned char*>(piece.data());
                piece.remove_prefix(static_cast<std::size_t>(span.length));
                SegmentFilled(job);
                continue;
            }
            // Room for copies only in the slots that need it.
            if (slot.plain.size() == 0) slot.plain = SecretBytes(kJobSegments * kSegmentSize);
            unsigned char* const copy = slot.plain.data() + inJob * kSegmentSize;
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), span.length - filled_));
            std::memcpy(copy + filled_, piece.data(), take);
            filled_ += take;
            piece.remove_prefix(take);
            if (filled_ == span.length) {
                // Set for copied segments only once they are complete; Seal reads whatever this
                // points at.
                slot.sources[inJob] = copy;
                filled_ = 0;
                SegmentFilled(job);
            }
        }
    }

    // Bytes missing from either section are found before waiting, because their jobs would never
    // be written. With an empty body both counts are 0 and the wait ends at once.
    void Finish() {
        if (left_[0] != 0 || left_[1] != 0 || filling_ != plan_.segments.size()) throw SectionsChanged();
        std::unique_lock<std::mutex> hold(lock_);
        // A failed write leaves written_ below jobs_ for good, so the failure must end the wait
        // too.
        progress_.wait(hold, [this] { return written_ == jobs_ || failure_; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t kJobSegments = 2;
    // Room for a full segment with its own stream header. Segment 0 and short segments use less,
    // which is why sealedLength is kept.
    static constexpr std::size_t kSealedSegment =
        kVaultStreamHeaderSize + kSegmentSize + kVaultSegmentParts * kVaultPartExtra;
    // TakeSlot turns Free into Filling, HandOver turns Filling into Filled, and the finished write
    // makes the slot Free again.
    enum class SlotState { Free, Filling, Filled };
    // Handed back and forth under lock_: the caller alone touches the contents while filling, and
    // one sealing thread alone until the write is done.
    struct Slot {
        // Each segment's plain bytes: in plain, or in the piece that held
        // all of them.
        std::array<const unsigned char*, kJobSegments> sources{};
        SecretBytes plain;
        std::vector<unsigned char> sealed;
        std::size_t sealedLength = 0;
        std::size_t job = 0;
        SlotState state = SlotState::Free;
    };

    void SegmentFilled(std::size_t job) {
        ++filling_;
        // The second condition hands over a last job that holds just one segment.
        if (filling_ % kJobSegments == 0 || filling_ == plan_.segments.size()) HandOver(job);
    }

    // Waits until the slot of this job is free.
    void TakeSlot(std::size_t job) {
        // Jobs take the slots in rotation: with 5 slots, job 7 waits for slot 2, last used by job
        // 2.
        Slot& slot = slots_[job % slots_.size()];
        std::unique_lock<std::mutex> hold(lock_);
        progress_.wait(hold, [&] { return slot.state == SlotState::Free || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        slot.state = SlotState::Filling;
        slot.job = job;
    }

    void HandOver(std::size_t job) {
        const std::size_t at = job % slots_.size();
        if (sealers_.empty()) {
            Seal(slots_[at], sealing_.get());
            // On this path a write that throws goes straight up to the caller of Add.
            write_({reinterpret_cast<const char*>(slots_[at].sealed.data()), slots_[at].sealedLength});
            const std::lock_guard<std::mutex> hold(lock_);
            slots_[at].state = SlotState::Free;
            ++written_;
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            slots_[at].state = SlotState::Filled;
            queue_.push_back(at);
        }
        // One condition variable serves the caller waiting for a slot, threads waiting for work
        // and threads waiting for their turn. Waking a single one could pick a thread that cannot
        // go on.
        progress_.notify_all();
    }

    // Takes a job, seals it without the lock, then waits until all earlier jobs are written. Jobs
    // are queued in order, so the one whose turn it is has always been taken by some thread, and
    // the waiting ends.
    void SealInTurn() {
        ThreadStream state;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            progress_.wait(hold, [this] { return stop_ || failure_ || !queue_.empty(); });
            if (stop_ || failure_) return;
            Slot& slot = slots_[queue_.front()];
            queue_.pop_front();
            hold.unlock();
            Seal(slot, state.get());
            hold.lock();
            progress_.wait(hold, [&] { return stop_ || failure_ || slot.job == written_; });
            if (stop_ || failure_) return;
            // Writing needs no lock: only the thread whose job equals written_ gets here, and
            // written_ moves on after the write.
            hold.unlock();
            try {
                write_({reinterpret_cast<const char*>(slot.sealed.data()), slot.sealedLength});
            } catch (...) {
                // An exception leaving a thread would end the program. It is kept instead, and
                // rethrown to the caller in TakeSlot or Finish.
                hold.lock();
                failure_ = std::current_exception();
                progress_.notify_all();
                return;
            }
            hold.lock();
            // Freed and counted under one lock, so the waiting caller and the thread with the next
            // job both see the finished state.
            slot.state = SlotState::Free;
            ++written_;
            progress_.notify_all();
        }
    }

    // Mirrors OpenSegment: same order of parts, same binding, same tags. It changes nothing but
    // the slot and the state passed in, so threads can run it at once on different slots.
    void Seal(Slot& slot, VaultStreamState* state) const {
        unsigned char* out = slot.sealed.data();
        const std::size_t first = slot.job * kJobSegments;
        const std::size_t last = std::min(first + kJobSegments, plan_.segments.size());
        for (std::size_t number = first; number < last; ++number) {
            const BodySegment& segment = plan_.segments[number];
            const SectionSpan& span = segment.spans[0];
            unsigned char binding[kSegmentBindingSize];
            const unsigned char* extra = nullptr;
            std::size_t extraLength = 0;
            if (segment.OwnStream()) {
                // A fresh stream header (random nonce) for every segment.
                ::crypto_secretstream_xchacha20poly1305_init_push(state, out, streamKey_);
                out += kVaultStreamHeaderSize;
                BindingOf(header_, segment.number, binding);
                extra = binding;
                extraLength = sizeof binding;
            } else {
                *state = *first_.get();
            }
            const unsigned char* const plain = slot.sources[number - first];
            for (std::uint64_t done = 0; done < span.length; done += kVaultPartSize) {
                const std::size_t length =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kVaultPartSize, span.length - done));
                // A segment of exactly 65536 bytes is final in its first part, so no empty part
                // follows.
                const unsigned char tag = done + length == span.length ? kFinal : kMessage;
                ::crypto_secretstream_xchacha20poly1305_push(state, out, nullptr, plain + done, length, extra,
                                                             extraLength, tag);
                out += length + kVaultPartExtra;
                extra = nullptr;
                extraLength = 0;
            }
        }
        slot.sealedLength = static_cast<std::size_t>(out - slot.sealed.data());
    }

    const BodyPlan& plan_;
    const unsigned char* streamKey_;
    const unsigned char* header_;
    const Writer& write_;
    // mutable because get is not const while Seal is; the state is only copied from here after the
    // constructor.
    mutable ThreadStream first_;
    // For sealing on the caller's thread; each sealing thread has a state of its own.
    ThreadStream sealing_;
    std::uint64_t left_[2];
    std::size_t jobs_ = 0;
    std::vector<Slot> slots_;
    // The segment being filled, and how much of it is copied.
    std::size_t filling_ = 0;
    std::uint64_t filled_ = 0;
    // Jobs written so far.
    std::size_t written_ = 0;

    // Guards the slots' states, queue_, stop_, failure_ and written_. filling_, filled_ and left_
    // belong to the calling thread alone.
    std::mutex lock_;
    std::condition_variable progress_;
    std::deque<std::size_t> queue_;
    bool stop_ = false;
    // What a write on a sealing thread threw, for the caller.
    std::exception_ptr failure_;
    std::vector<std::thread> sealers_;
};

BodySealer::BodySealer(const BodyPlan& plan, const unsigned char* streamKey, const unsigned char* header,
                       const VaultStreamState& stream, const Writer& write)
    : pipeline_(std::make_unique<Pipeline>(plan, streamKey, header, stream, write)) {}

// Defined here because unique_ptr needs the complete Pipeline to destroy it.
BodySealer::~BodySealer() = default;

void BodySealer::Add(int section, std::string_view piece) { pipeline_->Add(section, piece); }

void BodySealer::Finish() { pipeline_->Finish(); }
