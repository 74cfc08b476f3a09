// PNG through libpng against python3's struct and zlib, in the same run:
// encoding a 1024x1024 picture (python3 with filter 0 and zlib level 6)
// and decoding python3's file of it (python3 inflating with zlib and
// unfiltering the rows). The targets of both ratios are at most 1.0.
//
//   bench_image_codecs [path/to/zef]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/peers.h"
#include "bench/script_runs.h"

namespace {

using zef::bench::program;

// The decode entry of PROGRAMS spells this path out in the setup of both languages, so a new path
// has to be put in there as well.
constexpr const char* FILE_PATH = "/tmp/zef-bench-codecs-1024.png";

// Row y is a row of colour ramps turned left by 5 x y pixels.
#define ZEF_PICTURE                                                                     \
    "row: copy #{}\n"                                                                   \
    "repeat x 1024 [append row reduce [x - 1 // 256  x * 3 // 256  x * 7 // 256]]\n"  \
    "rgb: make binary! 3 * 1024 * 1024\n"                                               \
    "repeat y 1024 [s: y - 1 * 15 // 3072 append append rgb skip row s copy/part row s]\n" \
    "img: make image! reduce [1024x1024 rgb]\n"                                         \
    "png: none"
// Builds the same pixels as ZEF_PICTURE, with an alpha byte added. The shift s counts bytes: 15 is
// 5 pixels of 3 bytes, and it wraps at the row's 3072, so y = 206 gives 3075 % 3072 = 3, one
// pixel. Each rgba row starts as all 0xff and only channels 0 to 2 are overwritten, which leaves
// alpha opaque. In chunk, the length counts the data alone while the CRC covers kind and data.
#define PYTHON_PICTURE                                                                       \
    "import struct, zlib\n"                                                                  \
    "row = bytes(v for x in range(1, 1025) for v in ((x - 1) % 256, x * 3 % 256, x * 7 % 256))\n" \
    "rows = []\n"                                                                            \
    "for y in range(1, 1025):\n"                                                             \
    "    s = (y - 1) * 15 % 3072\n"                                                          \
    "    rgb = row[s:] + row[:s]\n"                                                          \
    "    rgba = bytearray(b'\\xff' * 4096)\n"                                                 \
    "    for c in range(3): rgba[c::4] = rgb[c::3]\n"                                          \
    "    rows.append(bytes(rgba))\n"                                                           \
    "def chunk(kind, data):\n"                                                               \
    "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n" \
    "png = None"
// Needs `rows` and `chunk` from PYTHON_PICTURE. Each row gets a leading zero byte, its filter
// type, so the inflated data is 1024 x (1 + 4096) bytes.
#define PYTHON_ENCODE                                                                   \
    "png = (b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1024, 1024, 8, 6, 0, 0, 0))\n" \
    "       + chunk(b'IDAT', zlib.compress(b''.join(b'\\x00' + r for r in rows), 6)) + chunk(b'IEND', b''))"

// Both sides of an entry print the same text: ok for encoding, 1024x1024 for decoding. Python's
// decoder starts past the 8-byte signature and steps 12 + n per chunk (length, kind and CRC at 4
// bytes each), so a 13-byte IHDR moves `at` from 8 to 33. It takes 4 bytes a pixel and raises on a
// filter other than 0, so it suits files made by PYTHON_ENCODE, not PNGs in general.
const program PROGRAMS[] = {
    {"png encode 1024x1024", ZEF_PICTURE, "png: encode 'png img",
     "print either binary? png ['ok] ['none]", PYTHON_PICTURE, PYTHON_ENCODE,
     "print('ok' if png else 'none')"},
    {"png decode 1024x1024", "data: read/binary %/tmp/zef-bench-codecs-1024.png img: none",
     "img: decode 'png data", "print either image? img [img/size] ['none]",
     "import struct, zlib\ndata = open('/tmp/zef-bench-codecs-1024.png', 'rb').read()\nsize = 'none'",
     "at, idat = 8, []\n"
     "while at < len(data):\n"
     "    n, kind = struct.unpack('>I4s', data[at:at + 8])\n"
     "    if kind == b'IHDR': w, h = struct.unpack('>II', data[at + 8:at + 16])\n"
     "    if kind == b'IDAT': idat.append(data[at + 8:at + 8 + n])\n"
     "    at += 12 + n\n"
     "raw = zlib.decompress(b''.join(idat))\n"
     "stride = w * 4\n"
     "rows = []\n"
     "for y in range(h):\n"
     "    start = y * (stride + 1)\n"
     "    if raw[start] != 0: raise ValueError('filter')\n"
     "    rows.append(raw[start + 1:start + 1 + stride])\n"
     "size = f'{w}x{h}'",
     "print(size)"},
};

// The file both sides decode is python3's, written once before the runs.
bool write_python_file() {
    // The macros end without a line break, so the "\n" between the parts keeps the Python
    // statements apart.
    std::string script = std::string(PYTHON_PICTURE) + "\n" + PYTHON_ENCODE + "\nopen('" + FILE_PATH +
                         "', 'wb').write(png)\n";
    std::string path = zef::bench::write_temp(script, ".py");
    // An empty path skips the run; a Python exception gives a non-zero exit status and so false.
    bool ok = !path.empty() && std::system((std::string(zef::bench::PYTHON) + " '" + path + "'").c_str()) == 0;
    unlink(path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before compare_all, as the decode setups read the file.
    if (!write_python_file()) {
        std::printf("python3 could not write %s\n", FILE_PATH);
        return 1;
    }
    // Held in a variable so that the picture is removed before returning, whatever the outcome.
    int status = zef::bench::compare_all(argc, argv, PROGRAMS);
    unlink(FILE_PATH);
    return status;
}
