/*
 * Writes a list of pictures as an ANIM: a FORM whose first ILBM is a full picture and whose others
 * hold an ANHD header and a DLTA. writeAnim has checkAnim vet the frames and options, converts the
 * frames to planes, and then calls appendDeltaFrame for each later picture. Any fault stops the
 * work and is returned as text, with `out` left untouched.
 */
#include "tools/iffwrite/anim_writer.h"

namespace iffwrite {

std::vector<uint8_t> encodeAnhd(const AnimHeader &h) {
    std::vector<uint8_t> out;
    out.reserve(40);
    putU8(out, h.operation);
    putU8(out, h.mask);
    putU16(out, h.width);
    putU16(out, h.height);
    putU16(out, uint16_t(h.x));
    putU16(out, uint16_t(h.y));
    putU32(out, h.absTime);
    putU32(out, h.relTime);
    putU8(out, h.interleave);
    putU8(out, 0);
    putU32(out, h.bits);
    // The fields above take 24 bytes; zeros fill the header up to its fixed 40.
    out.resize(40, 0);
    return out;
}

std::string checkAnim(std::span<const Picture> frames, const AnimOptions &options) {
    // This must come first, since the checks below read frames[0].
    if (frames.empty()) return "an animation needs at least one frame";
    if (options.wrapFrames && frames.size() < 2) return "wrap frames need at least two frames";
    if (std::string fault = checkIlbm(frames[0], options.first); !fault.empty()) return fault;
    if (options.first.form != PictureForm::ilbm) return "an ANIM's first picture is an ILBM";
    if (options.first.masking == Masking::hasMask) return "animation frames cannot carry a mask plane";
    if (std::string fault = checkDelta(options.delta); !fault.empty()) return fault;
    for (size_t k = 1; k < frames.size(); ++k) {
        const Picture &f = frames[k];
        if (std::string fault = checkPicture(f); !fault.empty()) return "frame " + std::to_string(k) + ": " + fault;
        if (f.width != frames[0].width || f.height != frames[0].height || f.depth != frames[0].depth)
            return "frame " + std::to_string(k) + " differs in size or depth from the first";
        if (f.palette != frames[0].palette)
            return "frame " + std::to_string(k) + " has a palette of its own; all frames share one";
    }
    return {};
}

std::string appendDeltaFrame(IffBuilder &iff, const Planar &from, const Planar &to, const DeltaOptions &delta,
                             const AnimHeader &header) {
    std::vector<uint8_t> dlta;
    AnimHeader h = header;
    uint8_t changed = 0;
    // Encoding comes before the header is written, because it supplies the plane mask and the bits
    // word. A fault here leaves `iff` without a half-written FORM.
    if (std::string fault = encodeDelta(from, to, delta, dlta, &changed, &h.bits); !fault.empty()) return fault;
    h.operation = uint8_t(delta.op);
    h.mask = delta.xorMode ? changed : 0;
    iff.beginForm(fourcc("ILBM"));
    iff.chunk(fourcc("ANHD"), encodeAnhd(h));
    iff.chunk(fourcc("DLTA"), dlta);
    iff.end();
    return {};
}

std::string writeAnim(std::span<const Picture> frames, const AnimOptions &options, std::vector<uint8_t> &out) {
    if (std::string fault = checkAnim(frames, options); !fault.empty()) return fault;

    // The pictures in playing order, wrap frames included.
    std::vector<Planar> planar;
    planar.reserve(frames.size() + 2);
    for (const Picture &f : frames) planar.push_back(toPlanar(f));
    if (options.wrapFrames) {
        // With four frames the order becomes 0 1 2 3 0 1. After the last two deltas both screen
        // buffers hold frames 0 and 1 again, so a loop can go on with the delta for frame 2.
        planar.push_back(planar[0]);
        planar.push_back(planar[1]);
    }

    IffBuilder iff;
    iff.beginForm(fourcc("ANIM"));
    iff.beginForm(fourcc("ILBM"));
    appendIlbmChunks(iff, frames[0], options.first);
    iff.end();

    AnimHeader header;
    header.width = uint16_t(frames[0].width);
    header.height = uint16_t(frames[0].height);
    header.relTime = options.relTime;
    for (size_t k = 1; k < planar.size(); ++k) {
        header.absTime = uint32_t(k) * options.relTime;
        // Players draw into two buffers in turn, so a delta applies to the picture two back:
        // picture 5 builds on 3. Picture 1 has only picture 0 to build on.
        const Planar &from = planar[k == 1 ? 0 : k - 2];
        if (std::string fault = appendDeltaFrame(iff, from, planar[k], options.delta, header); !fault.empty())
            return "frame " + std::to_string(k) + ": " + fault;
    }
    out = iff.take();
    return {};
}

} // namespace iffwrite
