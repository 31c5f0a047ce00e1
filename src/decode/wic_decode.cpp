// On Windows, PNG, JPEG, GIF, WebP, TIFF and whatever else the system
// decodes, through the Windows Imaging Component: the .exe needs nothing
// beyond Windows. Rows come out in strips, turned as a JPEG's EXIF
// orientation says.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/buffer.h"
#include "decode/decode_failure.h"
#include "decode/decode_picture.h"
#include "decode/orientation.h"

namespace bmp2screen {
namespace {

// A picture turned a quarter is decoded whole before it is turned, so its stored RGBA may take up
// to this many bytes: 8192 x 8192 pixels at 4 bytes each is exactly 256 MiB and still passes the
// check in decode_bytes.
constexpr std::uint64_t turned_budget = 256ull << 20;  // a picture turned a quarter, whole
// Strips are sized from this: a row of 1000 pixels is 4000 bytes, so a strip holds 1 MiB / 4000 =
// 262 rows, and a row wider than 1 MiB still gets a strip of one row.
constexpr std::uint64_t strip_bytes = 1ull << 20;      // what one CopyPixels call fills

// One COM reference, released when it goes.
template <typename T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p) p->Release();
    }
    // Releases any interface already held before handing out the slot, so one Com can be filled
    // again (the second converter in decode_bytes) without leaking the first.
    T** out() {
        reset();
        return &p;
    }
    void reset() {
        if (p) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
};

// COM for this thread for the length of one decoding, undone after.
struct ComScope {
    bool owned = false;
    ComScope() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_FALSE, meaning COM was already set up on this thread, also counts as success and still
        // needs its matching CoUninitialize; only a failure such as a different apartment mode
        // leaves `owned` false, so the caller's COM is never torn down.
        owned = SUCCEEDED(hr);  // RPC_E_CHANGED_MODE: the caller's COM serves
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (owned) CoUninitialize();
    }
};

// The component's own failures in words; the system's words for the rest.
std::string hresult_words(HRESULT hr) {
    // The listed codes get fixed words; any other code falls through to the system's message
    // table.
    switch (static_cast<unsigned long>(hr)) {
        case 0x88982F50: return "Windows has no decoder for this kind of picture";
        case 0x88982F07: return "the picture's format is not known";
        case 0x88982F60: return "the picture's data is not valid";
        case 0x88982F61: return "the picture's header is not valid";
        case 0x88982F62: return "the file holds no picture";
        case 0x88982F72: return "the file cannot be read";
        case 0x88982F80: return "the picture's pixel format is not supported";
        case 0x88982F81: return "the picture's size is not supported";
        case 0x88982F84: return "the picture's data is corrupt";
        case 0x80004005: return "the picture cannot be decoded: it is damaged or cut short";  // E_FAIL
        default: break;
    }
    char text[256] = {};
    // FormatMessageA returns the number of characters written, 0 when the system has no text for
    // the code, which leaves `words` empty.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(hr), 0, text, sizeof text, nullptr);
    std::string words(text, n);
    // A system message ending in ".\r\n" loses those three characters and any trailing spaces, so
    // the code can follow it in brackets.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                              words.back() == ' '))
        words.pop_back();
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(hr));
    // With no system text, only the code is given, as "error 0x" and eight hex digits.
    return words.empty() ? std::string(code) : words + " (" + code + ")";
}

// The format name leads the words, for example "PNG: the picture's data is not valid".
Failure wic_failure(std::string_view name, std::string_view format, HRESULT hr) {
    return decode_failure(name, std::string(format) + ": " + hresult_words(hr));
}

// The Orientation tag of the first APP1 segment that has one, read as the
// Linux build reads it, for a component that gives no metadata (Wine's).
int jpeg_orientation_of_bytes(std::span<const std::uint8_t> b) {
    // Starts past the two-byte start-of-image marker; each segment is 0xFF, a marker byte and a
    // big-endian length that counts its own two bytes but not the marker.
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // the scan: no more headers
        const std::size_t length = std::size_t{b[at + 2]} << 8 | b[at + 3];
        // A length under 2, or one reaching past the buffer, ends the walk with orientation 1
        // rather than reading out of bounds.
        if (length < 2 || at + 2 + length > b.size()) break;
        if (marker == 0xE1) {
            const int o = exif_orientation(b.subspan(at + 4, length - 2));
            // An APP1 whose orientation reads as 1 does not end the search; a later APP1 may still
            // carry a turn.
            if (o != 1) return o;
        }
        // The next segment starts after the marker's two bytes plus the length.
        at += 2 + length;
    }
    return 1;
}

// Tag 274 is the EXIF Orientation tag; only a VT_UI2 value from 1 to 8 from the component is
// accepted, and anything else, or a component with no query reader, falls back to reading the
// bytes directly.
int jpeg_orientation(IWICBitmapFrameDecode* frame, std::span<const std::uint8_t> bytes) {
    Com<IWICMetadataQueryReader> reader;
    if (SUCCEEDED(frame->GetMetadataQueryReader(reader.out()))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        int o = 0;
        if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) && value.vt == VT_UI2)
            o = value.uiVal;
        PropVariantClear(&value);
        if (o >= 1 && o <= 8) return o;
    }
    return jpeg_orientation_of_bytes(bytes);
}

std::optional<Failure> decode_bytes(std::span<const std::uint8_t> bytes, std::string_view name, std::uint64_t most_pixels,
                                    std::string_view format, const PictureSink& sink) {
    // InitializeFromMemory takes its size as a DWORD, so larger inputs could not be passed whole.
    if (bytes.size() > 0xFFFFFFFFu) return decode_failure(name, "over 4 GiB, more than Windows decodes from memory");
    Com<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) return decode_failure(name, "the Windows Imaging Component is not available: " + hresult_words(hr));
    Com<IWICStream> stream;
    hr = factory->CreateStream(stream.out());
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (FAILED(hr)) return wic_failure(name, format, hr);

    Com<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
    // When the component has no decoder and the caller asked for a generic "picture", the failure
    // lists the kinds this program reads instead of the component's own words.
    if (hr == static_cast<HRESULT>(0x88982F50) && format == "picture")
        return decode_failure(name, "not a picture that img2screen reads (PNG, JPEG, GIF, WebP, BMP, TIFF)");
    if (FAILED(hr)) return wic_failure(name, format, hr);
    // Only frame 0 is decoded: an animated GIF shows its first frame.
    Com<IWICBitmapFrameDecode> frame;  // a GIF's first
    hr = decoder->GetFrame(0, frame.out());
    if (FAILED(hr)) return wic_failure(name, format, hr);
    UINT w = 0, h = 0;
    hr = frame->GetSize(&w, &h);
    if (FAILED(hr)) return wic_failure(name, format, hr);
    // Size and pixel limits are checked before any converter or buffer is made.
    if (w == 0 || h == 0) return decode_failure(name, std::string(format) + ": the picture has no pixels");
    if (auto refused = too_many_pixels(name, w, h, most_pixels)) return refused;

    GUID container{};
    int orientation = 1;
    // Only a JPEG container is asked for EXIF orientation; every other format stays at 1.
    if (SUCCEEDED(decoder->GetContainerFormat(&container)) && container == GUID_ContainerFormatJpeg)
        orientation = jpeg_orientation(frame.p, bytes);
    const bool swapped = swaps_sides(orientation);

    // Straight RGBA where the component converts to it, else BGRA swapped.
    Com<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(converter.out());
    if (FAILED(hr)) return wic_failure(name, format, hr);
    bool bgra = false;
    // If the converter refuses RGBA, a new converter (out() releases the first) is tried with
    // BGRA, and `bgra` makes the loop swap bytes 0 and 2 of each pixel back into RGBA.
    hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) {
        hr = factory->CreateFormatConverter(converter.out());
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        bgra = true;
    }
    if (FAILED(hr)) return wic_failure(name, format, hr);

    const std::uint32_t out_w = swapped ? h : w, out_h = swapped ? w : h;
    // The sink is told the size after turning: for a quarter turn of 300 x 100 it gets 100 x 300.
    if (auto refused = sink.start(out_w, out_h)) return refused;
    const std::uint64_t row = std::uint64_t{w} * 4;
    if (swapped && row * h > turned_budget)
        return too_large(name, out_w, out_h, "too many to turn as its EXIF orientation says");
    // A swapped picture is read in one strip of all h rows, because turning it needs every stored
    // pixel at once.
    const std::uint32_t strip_rows = swapped ? h : static_cast<std::uint32_t>(std::clamp<std::uint64_t>(strip_bytes / row, 1, h));
    Buffer<std::uint8_t> strip, turned;
    // `turned` is one output row: it holds a mirrored row, or a row built by the quarter turn.
    if (!allocate_buffer(strip, row * strip_rows) || !allocate_buffer(turned, std::uint64_t{out_w} * 4))
        return failure_of(image_memory_message);

    // Orientation 2 is mirrored, 4 upside down, and 3, both at once, a half turn.
    const bool mirrored = orientation == 2 || orientation == 3;
    const bool upside_down = orientation == 3 || orientation == 4;
    for (std::uint32_t y = 0; y < h; y += strip_rows) {
        const std::uint32_t n = std::min(strip_rows, h - y);
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(w), static_cast<INT>(n)};
        hr = converter->CopyPixels(&rect, static_cast<UINT>(row), static_cast<UINT>(row * n), strip.data.get());
        if (FAILED(hr)) return wic_failure(name, format, hr);
        std::uint8_t* const s = strip.data.get();
        if (bgra)
            for (std::uint64_t i = 0; i < row * n; i += 4) std::swap(s[i], s[i + 2]);
        // With strip_rows equal to h the loop runs once, so this leaves with the whole picture in
        // `strip`.
        if (swapped) break;  // the whole picture, turned below
        if (!mirrored && !upside_down) {
            sink.rows(y, n, {s, static_cast<std::size_t>(row * n)});
            continue;
        }
        // Orientations 2 to 4 turn each row on its own.
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* from = s + i * row;
            if (mirrored) {
                for (std::uint32_t x = 0; x < w; ++x)
                    std::memcpy(turned.data.get() + 4 * std::uint64_t{x}, from + 4 * std::uint64_t{w - 1 - x}, 4);
                from = turned.data.get();
            }
            // Upside down, stored row y + i lands at h - 1 - (y + i): with h = 100, stored row 0
            // goes to row 99, so the sink gets rows one at a time from the bottom up.
            sink.rows(upside_down ? h - 1 - (y + i) : y + i, 1, {from, static_cast<std::size_t>(row)});
        }
    }
    if (swapped) {
        std::uint8_t* const o = turned.data.get();
        for (std::uint32_t y = 0; y < out_h; ++y) {
            for (std::uint32_t x = 0; x < out_w; ++x) {
                std::uint32_t sx = 0, sy = 0;
                // stored_position maps each output pixel back to its stored pixel, so the turn is
                // a gather over the whole stored picture.
                stored_position(orientation, w, h, x, y, sx, sy);
                std::memcpy(o + 4 * std::uint64_t{x}, strip.data.get() + sy * row + 4 * std::uint64_t{sx}, 4);
            }
            sink.rows(y, 1, {o, turned.size});
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Failure> decode_with_wic(ByteInput& in, std::string_view name, std::string_view format,
                                       const DecodeTarget& target, const PictureSink& sink) {
    Buffer<std::uint8_t> bytes;
    // The whole input is read into memory first, as the component decodes it from a memory stream.
    if (!read_rest(in, bytes)) return failure_of(image_memory_message);
    if (in.failed) return decode_failure(name, "cannot be read");
    // The ComScope outlives decode_bytes, whose Com objects all release before it returns, so
    // CoUninitialize comes after the last Release.
    ComScope com;
    return decode_bytes({bytes.data.get(), bytes.size}, name, target.most_pixels, format, sink);
}

std::optional<Failure> decode_png(ByteInput& in, std::string_view name, const DecodeTarget& target, const PictureSink& sink,
                                  const DecodeWarnings&) {
    return decode_with_wic(in, name, "PNG", target, sink);
}
std::optional<Failure> decode_jpeg(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings&) {
    return decode_with_wic(in, name, "JPEG", target, sink);
}
std::optional<Failure> decode_gif(ByteInput& in, std::string_view name, const DecodeTarget& target, const PictureSink& sink,
                                  const DecodeWarnings&) {
    return decode_with_wic(in, name, "GIF", target, sink);
}
std::optional<Failure> decode_webp(ByteInput& in, std::string_view name, const DecodeTarget& target,
                                   const PictureSink& sink, const DecodeWarnings&) {
    return decode_with_wic(in, name, "WebP", target, sink);
}

}  // namespace bmp2screen
