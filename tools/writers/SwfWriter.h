#pragma once
// The SWF builder: movies written tag by tag, with every record at the offsets and bit widths
// the SWF file format gives it. Bit fields are packed most significant bit first; multi-byte
// fields are little-endian. A raw mode writes what a hostile file would hold: tag headers whose
// lengths lie, a missing End tag, counts past the end, a file length that does not match.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tarn {
namespace test {

// Bits most significant first; a byte-sized field or align() starts a fresh byte.
class SwfBits
{
public:
    explicit SwfBits(std::vector<std::uint8_t>& out) : m_out(out) {}
    // UB[n]
    void ub(std::uint32_t value, int bits);
    // SB[n]: the low n bits of the two's complement.
    void sb(std::int32_t value, int bits) { ub(static_cast<std::uint32_t>(value), bits); }
    // FB[n]: 16.16 fixed point.
    void fb(float value, int bits) { sb(static_cast<std::int32_t>(value * 65536.0f), bits); }
    void align() { m_used = 0; }

private:
    std::vector<std::uint8_t>& m_out;
    int m_used = 0;
};

// Bits a signed (SB) or unsigned (UB) field needs for the value.
int SwfSignedBits(std::int32_t value);
int SwfUnsignedBits(std::uint32_t value);

struct SwfRect
{
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct SwfMatrix
{
    bool hasScale = false;
    float scaleX = 1.0f, scaleY = 1.0f;
    bool hasRotate = false;
    // RotateSkew0 (the y shear) and RotateSkew1 (the x shear).
    float rotateSkew0 = 0.0f, rotateSkew1 = 0.0f;
    std::int32_t translateX = 0, translateY = 0;
};

// Multipliers in 8.8 fixed point as stored (256 = 1.0), offsets in colour units.
struct SwfCxform
{
    bool hasMult = false;
    std::int32_t mult[4] = {256, 256, 256, 256};
    bool hasAdd = false;
    std::int32_t add[4] = {0, 0, 0, 0};
};

struct SwfColor
{
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One filter of a PlaceObject3 filter list. Drop shadow (0), blur (1), glow (2) and bevel (3)
// are written field by field (for a blur, `flags` is its 5-bit pass count); the other kinds take
// their body from `raw`.
struct SwfFilter
{
    std::uint8_t id = 1;
    SwfColor color;
    SwfColor highlight;
    float blurX = 4.0f, blurY = 4.0f, angle = 0.0f, distance = 0.0f;
    std::uint16_t strength = 256;
    std::uint8_t flags = 1;
    std::vector<std::uint8_t> raw;
};

// One clip-action record; the action length is the bytes' unless `declaredLength` is set.
struct SwfClipAction
{
    std::uint32_t flags = 1;
    std::uint8_t keyCode = 0;
    std::vector<std::uint8_t> actions = {0};
    long long declaredLength = -1;
};

// PlaceObject2 and PlaceObject3: every optional field.
struct SwfPlace
{
    std::uint16_t depth = 1;
    bool move = false;
    bool hasCharacter = false;
    std::uint16_t characterId = 0;
    bool hasMatrix = false;
    SwfMatrix matrix;
    bool hasCxform = false;
    SwfCxform cxform;
    bool hasRatio = false;
    std::uint16_t ratio = 0;
    bool hasName = false;
    std::string name;
    bool hasClipDepth = false;
    std::uint16_t clipDepth = 0;
    // PlaceObject3 only.
    bool hasClassName = false;
    std::string className;
    bool hasImage = false;
    bool hasFilters = false;
    std::vector<SwfFilter> filters;
    bool hasBlendMode = false;
    std::uint8_t blendMode = 0;
    bool hasCacheAsBitmap = false;
    std::uint8_t cacheAsBitmap = 1;
    bool hasClipActions = false;
    std::vector<SwfClipAction> clipActions;
};

struct SwfGradientStop
{
    std::uint8_t ratio = 0;
    SwfColor color;
};

// A fill style: solid (0x00), linear (0x10) or radial (0x12) gradient, bitmap (0x40 to 0x43).
struct SwfFill
{
    std::uint8_t type = 0;
    SwfColor color;
    SwfMatrix matrix;
    std::vector<SwfGradientStop> stops;
    std::uint16_t bitmapId = 0xFFFF;
};

// A shape of one closed rectangle path filled with the first fill style and stroked with the
// first line style (when there are any).
struct SwfShape
{
    SwfRect bounds{0, 200, 0, 200};
    std::vector<SwfFill> fills;
    std::vector<std::pair<std::uint16_t, SwfColor>> lines;
};

// One button record: the state flags (bit 3 hit test, 2 down, 1 over, 0 up), the character and
// its placement.
struct SwfButtonRecord
{
    std::uint8_t flags = 0x0F;
    std::uint16_t characterId = 0;
    std::uint16_t layer = 1;
    SwfMatrix matrix;
    SwfCxform cxform;
};

// One condition-action record of DefineButton2: the 16 condition bits and the action bytes.
struct SwfButtonAction
{
    std::uint16_t condition = 0;
    std::vector<std::uint8_t> actions = {0};
};

// A line style. DefineShape4 writes the LINESTYLE2 fields (a fill instead of the colour when
// `hasFill`, a miter limit when the join is 2).
struct SwfLine
{
    std::uint16_t width = 20;
    SwfColor color;
    std::uint8_t startCap = 0, join = 0, endCap = 0;
    bool hasFill = false, noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    std::uint16_t miterLimit = 0;
    SwfFill fill;
};

// The records of a SHAPE: style changes and edges, in absolute twips (the writer stores the
// deltas and picks the bit widths). Style indices are 1-based, 0 none.
class SwfOutline
{
public:
    struct Record
    {
        enum Kind
        {
            Style,
            Line,
            Curve
        } kind = Style;
        bool move = false;
        std::int32_t x = 0, y = 0;   // move target, or edge anchor
        std::int32_t cx = 0, cy = 0; // curve control
        int fill0 = -1, fill1 = -1, line = -1; // -1: not changed
        bool newStyles = false;
        std::vector<SwfFill> fills;
        std::vector<SwfLine> lines;
    };

    SwfOutline& moveTo(std::int32_t x, std::int32_t y);
    // Changes the styles (-1 leaves one as it is), with a move when `move` is set.
    SwfOutline& styles(int fill0, int fill1, int line);
    SwfOutline& lineTo(std::int32_t x, std::int32_t y);
    SwfOutline& curveTo(std::int32_t cx, std::int32_t cy, std::int32_t ax, std::int32_t ay);
    // A new-styles record: the styles are appended to the shape's, and indices after it count
    // from the first new one.
    SwfOutline& newStyles(const std::vector<SwfFill>& fills, const std::vector<SwfLine>& lines);
    // A closed polygon through the points: move, styles, then straight edges back to the start.
    SwfOutline& polygon(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, int fill0, int fill1,
                        int line);

    std::vector<Record> records;
};

// The bytes of a SHAPE record (bit counts, records, end record) for a shape whose current
// style arrays hold `fillCount` and `lineCount` styles; `tagCode` picks the style encodings of
// new-styles records (2, 22, 32, 83; 46 or 84 for morph edges).
std::vector<std::uint8_t> SwfShapeRecords(const SwfOutline& outline, std::size_t fillCount, std::size_t lineCount,
                                          int tagCode);

// A morph fill style: the start and end of one fill (types 0x00, 0x10, 0x12, 0x40, 0x41); the
// two gradients must have as many stops.
struct SwfMorphFill
{
    SwfFill start;
    SwfFill end;
};

struct SwfMorphLine
{
    SwfLine start;
    SwfLine end;
};

// One run of a DefineText: a style change (each part written when set) and its glyphs as
// (index, advance) pairs. `glyphCount` overrides the count byte when not -1.
struct SwfTextRecord
{
    bool hasFont = false;
    std::uint16_t fontId = 0;
    std::uint16_t height = 0;
    bool hasColor = false;
    SwfColor color;
    bool hasX = false, hasY = false;
    std::int16_t x = 0, y = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> glyphs;
    int glyphCount = -1;
};

// The text settings of a CSMTextSettings tag.
struct SwfTextSettings
{
    std::uint8_t useFlashType = 1;
    std::uint8_t gridFit = 2;
    float thickness = 0.0f, sharpness = 0.0f;
};

// A DefineEditText: each optional part is written when its flag is set. The font-class flag is
// only a flag: no class name follows it.
struct SwfEditText
{
    SwfRect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false;
    bool useOutlines = false, hasFontClass = false;
    bool hasFont = false;
    std::uint16_t fontId = 0, height = 0;
    bool hasColor = false;
    SwfColor color;
    bool hasMaxLength = false;
    std::uint16_t maxLength = 0;
    bool hasLayout = false;
    std::uint8_t align = 0;
    std::uint16_t leftMargin = 0, rightMargin = 0;
    std::int16_t indent = 0, leading = 0;
    std::string variableName;
    bool hasText = false;
    std::string initialText;
};

// One glyph of a DefineFont: its outline (fill style 1 for the inside), and for fonts with a
// layout its advance and bounds.
struct SwfFontGlyph
{
    std::uint16_t code = 0;
    SwfOutline outline;
    std::int16_t advance = 0;
    SwfRect bounds;
};

// A DefineFont2 or DefineFont3 font. `declaredGlyphs` and `codeTableOffset` override the
// written count and offset when not -1 (a hostile font).
struct SwfFont
{
    std::string name;
    bool bold = false, italic = false, smallText = false, shiftJis = false, ansi = false;
    bool wideOffsets = false, wideCodes = true, hasLayout = true;
    std::uint8_t language = 0;
    std::uint16_t ascent = 0, descent = 0;
    std::int16_t leading = 0;
    std::vector<SwfFontGlyph> glyphs;
    // (first code, second code, adjustment)
    std::vector<std::tuple<std::uint16_t, std::uint16_t, std::int16_t>> kerning;
    long long declaredGlyphs = -1;
    long long codeTableOffset = -1;
};

// A body of tags: a movie's or a DefineSprite's.
class SwfTags
{
public:
    // A tag with a short header below 63 bytes, else a long one (or always long).
    void tag(std::uint16_t code, const std::vector<std::uint8_t>& data, bool forceLong = false);
    // A tag whose header declares `declaredLength` whatever the data holds.
    void rawTag(std::uint16_t code, std::uint32_t declaredLength, const std::vector<std::uint8_t>& data,
                bool longHeader = true);
    void rawBytes(const std::vector<std::uint8_t>& bytes);

    void showFrame() { tag(1, {}); }
    void end() { tag(0, {}); }
    void frameLabel(const std::string& name, bool anchor = false);
    void exportAssets(const std::vector<std::pair<std::uint16_t, std::string>>& entries);
    void importAssets(const std::string& url, const std::vector<std::pair<std::uint16_t, std::string>>& entries);
    // The nested tags are written as they are (add their End tag with end()).
    void defineSprite(std::uint16_t id, std::uint16_t frameCount, const SwfTags& nested);
    // DefineButton (7): records, the end byte, one action list.
    void defineButton(std::uint16_t id, const std::vector<SwfButtonRecord>& records,
                      const std::vector<std::uint8_t>& actions = {0});
    // DefineButton2 (34): the track-as-menu byte, the action offset (0 without actions), records
    // with colour transforms, the end byte, then the condition-action records.
    void defineButton2(std::uint16_t id, bool trackAsMenu, const std::vector<SwfButtonRecord>& records,
                       const std::vector<SwfButtonAction>& actions);
    void placeObject(std::uint16_t id, std::uint16_t depth, const SwfMatrix& matrix, const SwfCxform* cxform = nullptr);
    void placeObject2(const SwfPlace& place, int movieVersion = 10);
    void placeObject3(const SwfPlace& place, int movieVersion = 10);
    void removeObject(std::uint16_t id, std::uint16_t depth);
    void removeObject2(std::uint16_t depth);
    void setBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // DefineShape (1), DefineShape2 (2), DefineShape3 (3) or DefineShape4 (4).
    void defineShape(int version, std::uint16_t id, const SwfShape& shape);
    // DefineShape1 to 4 with any styles and outline.
    void defineShape(int version, std::uint16_t id, const SwfRect& bounds, const std::vector<SwfFill>& fills,
                     const std::vector<SwfLine>& lines, const SwfOutline& outline, std::uint8_t strokeFlags = 0);
    // DefineMorphShape (version 1, code 46) or DefineMorphShape2 (version 2, code 84): the styles
    // in pairs, the start edges (which carry the style changes) and the end edges.
    void defineMorphShape(int version, std::uint16_t id, const SwfRect& startBounds, const SwfRect& endBounds,
                          const std::vector<SwfMorphFill>& fills, const std::vector<SwfMorphLine>& lines,
                          const SwfOutline& start, const SwfOutline& end);
    void defineSound(std::uint16_t id, int format, int rateIndex, bool sixteenBit, bool stereo,
                     std::uint32_t sampleCount, const std::vector<std::uint8_t>& data);
    // SoundStreamHead (18) or SoundStreamHead2 (45).
    void soundStreamHead(std::uint16_t code, int format, int rateIndex, bool stereo, std::uint16_t sampleCount,
                         std::int16_t latencySeek = 0);
    void soundStreamBlock(const std::vector<std::uint8_t>& data);
    void startSound(std::uint16_t id, bool stop = false, int loops = -1);
    void doAction(const std::vector<std::uint8_t>& actions = {0});
    void doInitAction(std::uint16_t spriteId, const std::vector<std::uint8_t>& actions = {0});
    // DefineText (11, colours RGB) or DefineText2 (33, RGBA): bounds, matrix, the glyph and
    // advance bit widths (smallest that fit when 0), the runs and the end byte.
    void defineText(int code, std::uint16_t id, const SwfRect& bounds, const SwfMatrix& matrix,
                    const std::vector<SwfTextRecord>& records, int glyphBits = 0, int advanceBits = 0);
    // DefineEditText (37).
    void defineEditText(std::uint16_t id, const SwfEditText& field);
    // CSMTextSettings (74).
    void csmTextSettings(std::uint16_t textId, const SwfTextSettings& settings);
    // DefineFont (10): the offset table and the outlines, nothing else.
    void defineFont(std::uint16_t id, const std::vector<SwfOutline>& glyphs);
    // DefineFont2 (48) or DefineFont3 (75).
    void defineFont2(std::uint16_t code, std::uint16_t id, const SwfFont& font);
    // DefineFontInfo (13) or DefineFontInfo2 (62): name, flags (wide codes set when `wideCodes`),
    // the language byte for 62, then one code per glyph.
    void defineFontInfo(std::uint16_t code, std::uint16_t id, const std::string& name, bool bold, bool italic,
                        bool wideCodes, const std::vector<std::uint16_t>& codes);
    // DefineFontAlignZones (73): the hint byte, then per glyph two zones (coordinate 0, range
    // 0x3C00: one half in the SWF half format)
    // and the masks byte.
    void defineFontAlignZones(std::uint16_t id, std::size_t glyphCount);
    void defineFontName(std::uint16_t id, const std::string& name, const std::string& copyright);
    void fileAttributes(std::uint8_t flags);
    void symbolClass(const std::vector<std::pair<std::uint16_t, std::string>>& entries);
    // DefineBitsLossless (code 20) or DefineBitsLossless2 (36): the header, the colour-table size
    // (entries - 1) for format 3, then the unpacked bytes (table and padded rows) as one zlib
    // stream; no stream at all when `unpacked` is null.
    void defineBitsLossless(std::uint16_t code, std::uint16_t id, std::uint8_t format, std::uint16_t width,
                            std::uint16_t height, std::uint8_t tableSize, const std::vector<std::uint8_t>* unpacked);
    // Tag 200: id, width, height, the compressed flag and the data size (`declaredSize`, else the
    // size of `data`), then `data` itself, deflated when compressed.
    void nativeImage(std::uint16_t id, std::uint16_t width, std::uint16_t height, bool compressed,
                     const std::vector<std::uint8_t>& data, long long declaredSize = -1);
    // JPEGTables (8), DefineBits (6) and DefineBitsJPEG2 (21): the id (not for the tables), then
    // the bytes as given; DefineBitsJPEG3 (35) adds the alpha offset and the zlib alpha bytes.
    void jpegTables(const std::vector<std::uint8_t>& tables);
    void defineBitsJpeg(std::uint16_t code, std::uint16_t id, const std::vector<std::uint8_t>& jpeg);
    void defineBitsJpeg3(std::uint16_t id, const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& alpha);
    void debugId(const std::uint8_t (&id)[16]);

    const std::vector<std::uint8_t>& bytes() const { return m_out; }
    std::size_t tagCount() const { return m_tags; }

private:
    std::vector<std::uint8_t> m_out;
    std::size_t m_tags = 0;
};

// A whole movie: the header and a body of tags.
class SwfMovie : public SwfTags
{
public:
    std::uint8_t version = 10;
    bool compressed = false;
    SwfRect frame{0, 1024 * 20, 0, 600 * 20};
    // 8.8 fixed point.
    std::uint16_t frameRate = 24 << 8;
    std::uint16_t frameCount = 1;
    // When set, the header's file length (else 8 + the body).
    long long declaredLength = -1;
    // Appends an End tag to the body when writing (off for a movie without one).
    bool writeEnd = true;

    // The file: "FWS" or "CWS" with the body compressed.
    std::vector<std::uint8_t> file() const;
    // The bytes after the 8-byte header, uncompressed.
    std::vector<std::uint8_t> body() const;
};

// A PlaceObject2 of the character at the depth, named unless the name is empty, moved to (x, y)
// twips when either is not 0.
void placeNamed(SwfTags& tags, std::uint16_t id, std::uint16_t depth, const std::string& name, std::int32_t x = 0,
                std::int32_t y = 0);

// The body of a DefineEditText tag (id first), for callers that cut it short.
std::vector<std::uint8_t> SwfEditTextBody(std::uint16_t id, const SwfEditText& field);

// The field writers the records use, for callers that build tag bodies by hand.
// One zlib stream of the bytes at zlib's default level.
std::vector<std::uint8_t> SwfZlib(const std::vector<std::uint8_t>& bytes);

namespace swf_fields {
void u8(std::vector<std::uint8_t>& out, std::uint32_t value);
void u16(std::vector<std::uint8_t>& out, std::uint32_t value);
void u32(std::vector<std::uint8_t>& out, std::uint32_t value);
void fixed(std::vector<std::uint8_t>& out, float value);
void string(std::vector<std::uint8_t>& out, const std::string& text);
void rect(std::vector<std::uint8_t>& out, const SwfRect& r);
void matrix(std::vector<std::uint8_t>& out, const SwfMatrix& m);
void cxform(std::vector<std::uint8_t>& out, const SwfCxform& c, bool withAlpha);
void rgb(std::vector<std::uint8_t>& out, const SwfColor& c);
void rgba(std::vector<std::uint8_t>& out, const SwfColor& c);
void filterList(std::vector<std::uint8_t>& out, const std::vector<SwfFilter>& filters);
} // namespace swf_fields

} // namespace test
} // namespace tarn
