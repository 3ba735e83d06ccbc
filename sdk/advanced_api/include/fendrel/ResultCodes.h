// Result codes shared by every engine operation. Success is 0 or a small
// positive value; failures have bit 31 set, so a failure reads as a negative
// signed number. The top byte groups failures: 0x80 generic, 0x81 system and
// resource, 0x82 argument and state, 0x84 media and format.
#pragma once

#include <cstdint>

namespace corvel {

using RESULT = std::int32_t;

namespace rc {
constexpr RESULT code(std::uint32_t v) { return static_cast<RESULT>(v); }

constexpr RESULT OK = 0x00000000;
constexpr RESULT ALREADY_DONE = 0x00000001;         // object already existed / step already done
constexpr RESULT FAIL = code(0x80000001);            // failure without a more specific code
constexpr RESULT OUT_OF_MEMORY = code(0x81000001);
constexpr RESULT FRAME_BUFFER = code(0x81000002);    // a frame buffer is missing or unusable
constexpr RESULT GAMMA_GROUP_FULL = code(0x81000004);
constexpr RESULT FILE_OPERATION = code(0x81000005);  // create, size check or write failed
constexpr RESULT NULL_PATH = code(0x81000006);
constexpr RESULT NO_MEDIA = code(0x81000007);        // path missing or holds no recognised media
constexpr RESULT MONITOR_DEVICE = code(0x81000009);
constexpr RESULT GAMMA_FILES_EXIST = code(0x8100000a);
constexpr RESULT OUTPUT_OPEN = code(0x8100000b);
constexpr RESULT INPUT_OPEN = code(0x8100000c);
constexpr RESULT WRITE_FAILED = code(0x8100000d);
constexpr RESULT OPENCL_DEVICE = code(0x8100000e);
constexpr RESULT NOT_PROVIDED = code(0x82000001);    // operation or interface not provided
constexpr RESULT INVALID_ARG = code(0x82000002);
constexpr RESULT NO_INTERFACE = code(0x82000003);    // interface id not supported
constexpr RESULT NOT_SUPPORTED = code(0x82000004);
constexpr RESULT NOT_FOUND = code(0x82000005);       // nothing to act on
constexpr RESULT BUSY = code(0x82000006);
constexpr RESULT NOT_READY = code(0x8200000e);
constexpr RESULT NOT_PREPARED = code(0x82000010);
constexpr RESULT ALREADY_EXISTS = code(0x82000011);
constexpr RESULT TIMEOUT = code(0x82000012);
constexpr RESULT INVALID_CLIP = code(0x82000016);
constexpr RESULT EXCEPTION = code(0x820000ff);
constexpr RESULT EDL_FRAME_RANGE = code(0x8400000e); // EDL frame count not below the frame rate
constexpr RESULT CODEC_NOT_SUPPORTED = code(0x84000090);
constexpr RESULT MEDIA_INFO = code(0x840000a0);
constexpr RESULT GAMMA_GROUP_LAYOUT = code(0x84000200);
}  // namespace rc

constexpr bool Succeeded(RESULT r) { return r >= 0; }
constexpr bool Failed(RESULT r) { return r < 0; }

}  // namespace corvel
