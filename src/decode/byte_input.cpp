/*
 * Delivers bytes front to back from either a memory span or an open stream, with `position`
 * counting what has been delivered. For a stream, peek_head reads up to 64 bytes into `head` on
 * its first call, and read_bytes hands those out before reading the stream again, so the format
 * can be told without losing bytes. The peek is kept only when nothing has been read yet.
 * skip_bytes and read_rest are built on read_bytes, and a stream error sets `failed`.
 */
#include "decode/byte_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bmp2screen {

ByteInput memory_input(std::span<const std::uint8_t> bytes) {
    ByteInput in;
    in.memory = bytes;
    return in;
}

ByteInput file_input(std::FILE* file) {
    ByteInput in;
    in.file = file;
    return in;
}

std::span<const std::uint8_t> peek_head(ByteInput& in) {
    if (!in.file) {
        // In memory, the head is the next bytes from `position`, up to the size of `head`, and
        // nothing is consumed.
        const auto rest = in.memory.subspan(static_cast<std::size_t>(in.position));
        return rest.first(std::min(rest.size(), sizeof in.head));
    }
    // The head is filled only once and only before any byte is delivered; later calls return what
    // is left of it, which may be empty.
    if (in.position == 0 && in.head_size == 0) {
        while (in.head_size < sizeof in.head) {
            // fread on a pipe may return fewer bytes than asked, so the loop goes on until the
            // head is full or the stream yields nothing.
            const std::size_t n = std::fread(in.head + in.head_size, 1, sizeof in.head - in.head_size, in.file);
            if (n == 0) break;
            in.head_size += n;
        }
        if (std::ferror(in.file)) in.failed = true;
    }
    return {in.head + in.head_used, in.head_size - in.head_used};
}

std::size_t read_bytes(ByteInput& in, std::uint8_t* dst, std::size_t count) {
    std::size_t done = 0;
    if (!in.file) {
        const std::uint64_t left = in.memory.size() - in.position;
        done = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        if (done) std::memcpy(dst, in.memory.data() + in.position, done);
        in.position += done;
        return done;
    }
    // Peeked bytes are served first, so a stream that was sniffed is read in full and in order.
    if (in.head_used < in.head_size) {
        done = std::min(count, in.head_size - in.head_used);
        std::memcpy(dst, in.head + in.head_used, done);
        in.head_used += done;
    }
    // Short reads are retried; only a read of zero bytes stops, at the end of the stream or on an
    // error.
    while (done < count) {
        const std::size_t n = std::fread(dst + done, 1, count - done, in.file);
        if (n == 0) {
            if (std::ferror(in.file)) in.failed = true;
            break;
        }
        done += n;
    }
    // The head's bytes count as delivered too, so `position` is the same for memory and for a
    // stream.
    in.position += done;
    return done;
}

bool skip_bytes(ByteInput& in, std::uint64_t count) {
    std::uint8_t scrap[4096];
    while (count > 0) {
        const std::size_t n = read_bytes(in, scrap, static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scrap)));
        // An input that ends early returns false, but the bytes already passed stay consumed.
        if (n == 0) return false;
        count -= n;
    }
    return true;
}

bool read_rest(ByteInput& in, Buffer<std::uint8_t>& out) {
    Buffer<std::uint8_t> grown;
    std::uint64_t used = 0;
    // The block starts at 64 KiB and doubles whenever a read fills it. For example, 100 KiB of
    // input fills 64 KiB, then 36 KiB of a 128 KiB block, and stops.
    if (!allocate_buffer(out, 64 * 1024)) return false;
    for (;;) {
        used += read_bytes(in, out.data.get() + used, static_cast<std::size_t>(out.size - used));
        // A read that leaves room means the end of the input or an error.
        if (used < out.size) break;
        if (!allocate_buffer(grown, std::uint64_t{out.size} * 2)) return false;
        std::memcpy(grown.data.get(), out.data.get(), static_cast<std::size_t>(used));
        std::swap(out, grown);
    }
    // Size reports only the bytes read, not the block's full capacity.
    out.size = static_cast<std::size_t>(used);
    return true;
}

}  // namespace bmp2screen
