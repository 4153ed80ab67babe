#include "tools/writers/MenuMovieWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

#include "tools/writers/Avm1Writer.h"

namespace tarn
{
namespace test
{

namespace
{

// The design stage; other stages scale it.
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 600;
constexpr int kTwips = 20;
// Frames the logo stays before it hands over to the start menu (at the movie's 24 per second).
constexpr int kLogoFrames = 12;
// A page's buttons fill a column of five before a second column starts: five rows end on the
// page's panel, 56 pixels above the screen's bottom edge.
constexpr std::size_t kButtonsPerColumn = 5;

const SwfColor kButtonColor{230, 140, 30, 255};
// The local match page's list of servers: its places, and the colour of one.
constexpr int kRoomCount = 5;
const SwfColor kRoomColor{20, 60, 70, 255};
// What an empty place of the list says, and the map a found server plays (the sample has one).
constexpr const char* kNoServerText = "NO SERVER";
constexpr const char* kMatchMapText = "YARD";
// The match types a found server announces, by the frame labels the game sends its
// "mc_gametype" to.
constexpr std::pair<const char*, const char*> kMatchTypeTexts[] = {
    {"solo", "FREE FOR ALL"}, {"team", "TEAM MATCH"}, {"captureflag", "FLAGS"}, {"defusebomb", "BOMB ROUND"}};
// The width of the local match page's text of the match HOST plays (design pixels).
constexpr int kChosenMatchWidth = 200;
// The options' buttons that show their setting, and the switch each holds for it (the names the
// game's "SetAdvancedDisplay" fills); the switch's width.
constexpr std::pair<const char*, const char*> kOptionSwitches[] = {{"btn_blood", "OnOffBlood"},
                                                                   {"btn_hints", "OnOffHints"}};
constexpr int kSwitchWidth = 64;
// The match's message box on the design stage.
constexpr int kMessageBoxLeft = 192;
constexpr int kMessageBoxTop = 150;
constexpr int kMessageBoxWidth = 640;
const SwfColor kTextColor{255, 255, 255, 255};

// The first-frame script of a clip that labels its text field `field`: the field's script member
// "ID" names its localised text (the game fills marked fields from the string tables when the
// language changes, emptying the others), and the text itself is set, so that a label shows
// even when the game cleared the texts before the clip's first frame ran.
void labelField(Avm1Asm& code, const std::string& field, const std::string& text)
{
    code.push({Avm1Item::String(field)}).op(Avm1Asm::GetVariable);
    code.push({Avm1Item::String("ID"), Avm1Item::String(MenuTextKey(text))}).op(Avm1Asm::SetMember);
    code.push({Avm1Item::String(field)}).op(Avm1Asm::GetVariable);
    code.push({Avm1Item::String("text"), Avm1Item::String(text)}).op(Avm1Asm::SetMember);
}

// Where button `index` of a page sits on the design stage: down a column from the top, the
// next column to the right once one is full.
InGameButtonPlace buttonPlace(std::size_t index)
{
    const MenuButtonLayout layout;
    const int columnStep = layout.width + 24;
    return {layout.left + static_cast<int>(index / kButtonsPerColumn) * columnStep,
            layout.firstTop + static_cast<int>(index % kButtonsPerColumn) * layout.step, layout.width, layout.height};
}

// A child a page holds only while it shows: placed by its "show" frame, removed by its "hide"
// frame (none with an id of 0).
struct ShownChild
{
    std::uint16_t id = 0;
    std::uint16_t depth = 0;
    std::string name;
};

class Builder
{
public:
    Builder(SwfMovie& movie, int width, int height)
        : m_movie(movie), m_scaleX(static_cast<double>(width) / kDesignWidth),
          m_scaleY(static_cast<double>(height) / kDesignHeight)
    {
    }

    // Design pixels to stage twips.
    std::int32_t x(int pixels) const { return static_cast<std::int32_t>(pixels * m_scaleX * kTwips + 0.5); }
    std::int32_t y(int pixels) const { return static_cast<std::int32_t>(pixels * m_scaleY * kTwips + 0.5); }

    std::uint16_t nextId() { return m_nextId++; }

    // A filled rectangle of the design size, its top-left corner at the origin.
    std::uint16_t rectangle(int width, int height, const SwfColor& color)
    {
        const std::uint16_t id = nextId();
        SwfFill fill;
        fill.color = color;
        SwfOutline outline;
        outline.polygon({{0, 0}, {x(width), 0}, {x(width), y(height)}, {0, y(height)}}, 0, 1, 0);
        m_movie.defineShape(3, id, SwfRect{0, x(width), 0, y(height)}, {fill}, {}, outline);
        return id;
    }

    // A read-only text of the device font in a box of the design size, centred across it.
    std::uint16_t text(const std::string& initial, int width, int height, int pixels)
    {
        const std::uint16_t id = nextId();
        SwfEditText field;
        field.bounds = SwfRect{0, x(width), 0, y(height)};
        field.readOnly = field.noSelect = true;
        field.hasFont = true;
        field.fontId = m_fontId;
        field.height = static_cast<std::uint16_t>(y(pixels));
        field.hasColor = true;
        field.color = kTextColor;
        field.hasLayout = true;
        field.align = 2;
        field.hasText = true;
        field.initialText = initial;
        m_movie.defineEditText(id, field);
        return id;
    }

    void defineFont()
    {
        m_fontId = nextId();
        SwfFont font;
        font.name = kMenuFontName;
        font.hasLayout = false;
        m_movie.defineFont2(48, m_fontId, font);
    }

    // A button clip: its rectangle, its label, and a first frame that defines its click handler
    // (on_clicked sends the command) and stops.
    std::uint16_t button(const MenuButton& b, const MenuButtonLayout& layout)
    {
        if (b.room)
            return roomButton(b, layout);
        const std::uint16_t shape = rectangle(layout.width, layout.height, kButtonColor);
        const std::uint16_t label = text(b.label, layout.width, layout.height - 16, 28);
        SwfTags body;
        placeNamed(body, shape, 1, "", 0, 0);
        placeNamed(body, label, 2, "lbl", 0, y(10));
        Avm1Asm handler;
        for (const auto& [variable, value] : b.rootValues)
        {
            handler.push({Avm1Item::String("_root")}).op(Avm1Asm::GetVariable);
            handler.push({Avm1Item::String(variable), Avm1Item::Int(value)}).op(Avm1Asm::SetMember);
        }
        handler.getUrl("FSCommand:" + b.command, b.argument);
        if (!b.then.empty())
            handler.getUrl("FSCommand:" + b.then, "");
        Avm1Asm code;
        labelField(code, "lbl", b.label);
        code.push({Avm1Item::String("on_clicked")});
        code.defineFunction("", {}, handler);
        code.op(Avm1Asm::SetVariable);
        code.op(Avm1Asm::Stop);
        code.end();
        body.doAction(code.bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 1, body);
        return id;
    }

    // A place of the local server list, as the game fills it ("validServer", "lbl" the server's
    // name, "mc_serverInfos" with "mc_mapLogo" and "mc_gametype", and "lbl_message" for an empty
    // place). No "lbl_nbplayers": a local host announces no count of its players, so the count
    // would read 0 whoever plays. A click sends its command only while the place holds a server
    // the game found: an empty place joins nothing.
    std::uint16_t roomButton(const MenuButton& b, const MenuButtonLayout& layout)
    {
        SwfTags infos;
        placeNamed(infos, markedLabel(kMatchMapText, 90, 24, 16), 1, "mc_mapLogo", x(4), 0);
        SwfTags types;
        placeNamed(types, text("", 150, 24, 16), 1, "lbl", 0, 0);
        for (const auto& [label, caption] : kMatchTypeTexts)
        {
            types.frameLabel(label);
            Avm1Asm code;
            labelField(code, "lbl", caption);
            types.doAction(code.op(Avm1Asm::Stop).end().bytes());
            types.showFrame();
        }
        types.end();
        const std::uint16_t gameType = nextId();
        m_movie.defineSprite(gameType, static_cast<std::uint16_t>(std::size(kMatchTypeTexts)), types);
        placeNamed(infos, gameType, 2, "mc_gametype", x(110), 0);

        SwfTags body;
        std::uint16_t depth = 1;
        placeNamed(body, rectangle(layout.width, layout.height, kRoomColor), depth++, "", 0, 0);
        placeNamed(body, text("", layout.width, 26, 18), depth++, "lbl", 0, y(2));
        placeNamed(body, stillClip(infos), depth++, "mc_serverInfos", 0, y(28));
        placeNamed(body, text(kNoServerText, layout.width, 30, 20), depth++, "lbl_message", 0, y(14));
        Avm1Asm handler;
        handler.push({Avm1Item::String("validServer")}).op(Avm1Asm::GetVariable);
        handler.push({Avm1Item::String("true")}).op(Avm1Asm::Equals2).op(Avm1Asm::Not);
        handler.ifTrue("empty");
        handler.getUrl("FSCommand:" + b.command, b.argument);
        handler.label("empty");
        Avm1Asm code;
        labelField(code, "lbl_message", kNoServerText);
        code.push({Avm1Item::String("validServer"), Avm1Item::String("false")}).op(Avm1Asm::SetVariable);
        code.push({Avm1Item::String("on_clicked")});
        code.defineFunction("", {}, handler);
        code.op(Avm1Asm::SetVariable);
        body.doAction(code.end().bytes());
        return stillClip(body);
    }

    // A still clip holding the text "lbl", marked with its key so that a change of language
    // keeps it.
    std::uint16_t markedLabel(const std::string& caption, int width, int height, int pixels)
    {
        SwfTags body;
        placeNamed(body, text(caption, width, height, pixels), 1, "lbl", 0, 0);
        Avm1Asm code;
        labelField(code, "lbl", caption);
        body.doAction(code.end().bytes());
        return stillClip(body);
    }

    // A switch as the options' display commands find it: "isOn", a boolean of its own, and the
    // clip "onOff" whose frames "Off" and "On" write "OFF" and "ON" into its text "lbl". Each
    // marks the text with its key too: a change of language empties every unmarked text, and the
    // switch stays on its frame.
    std::uint16_t optionSwitch()
    {
        SwfTags states;
        placeNamed(states, text("", kSwitchWidth, 30, 22), 1, "lbl", 0, 0);
        for (const char* state : {"Off", "On"})
        {
            states.frameLabel(state);
            Avm1Asm code;
            labelField(code, "lbl", std::string(state) == "On" ? "ON" : "OFF");
            code.op(Avm1Asm::Stop);
            states.doAction(code.end().bytes());
            states.showFrame();
        }
        states.end();
        const std::uint16_t onOff = nextId();
        m_movie.defineSprite(onOff, 2, states);

        SwfTags body;
        placeNamed(body, onOff, 1, "onOff", 0, 0);
        Avm1Asm first;
        first.push({Avm1Item::String("isOn"), Avm1Item::Bool(false)}).op(Avm1Asm::SetVariable);
        first.op(Avm1Asm::Stop);
        body.doAction(first.end().bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 1, body);
        return id;
    }

    // An empty clip that sends the commands (with their arguments) on every frame but its first
    // and loops: they go out on two frames of three while it is placed.
    std::uint16_t everyFrame(const std::vector<std::pair<std::string, std::string>>& commands)
    {
        SwfTags body;
        body.showFrame();
        for (int frame = 1; frame < 3; ++frame)
        {
            Avm1Asm code;
            for (const auto& [command, argument] : commands)
                code.getUrl("FSCommand:" + command, argument);
            code.end();
            body.doAction(code.bytes());
            body.showFrame();
        }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 3, body);
        return id;
    }

    // A menu clip: its children placed on its first frame (idle, stopped), then a "show" frame
    // and a "hide" frame, each stopping, and the extra labelled frames asked for.
    // A command given is sent by the "show" frame.
    std::uint16_t menuClip(SwfTags& children, const Avm1Asm* firstFrame, const std::vector<std::string>& extraLabels,
                           const std::string& showCommand = "", const ShownChild& shown = {})
    {
        SwfTags body = children;
        Avm1Asm first;
        if (firstFrame)
            first = *firstFrame;
        first.op(Avm1Asm::Stop).end();
        body.doAction(first.bytes());
        body.showFrame();
        std::vector<std::string> labels = {"show", "hide"};
        labels.insert(labels.end(), extraLabels.begin(), extraLabels.end());
        for (const std::string& label : labels)
        {
            body.frameLabel(label);
            if (shown.id && label == "show")
                placeNamed(body, shown.id, shown.depth, shown.name, 0, 0);
            else if (shown.id && label == "hide")
                body.removeObject2(shown.depth);
            Avm1Asm code;
            if (label == "show" && !showCommand.empty())
                code.getUrl("FSCommand:" + showCommand, "");
            body.doAction(code.op(Avm1Asm::Stop).end().bytes());
            body.showFrame();
        }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, static_cast<std::uint16_t>(1 + labels.size()), body);
        return id;
    }

    // A page: its opaque panel, its title and its buttons; the credits carry the version field.
    std::uint16_t page(const MenuPage& p)
    {
        const MenuButtonLayout layout;
        const int panelLeft = layout.left - 24;
        const int panelTop = layout.firstTop - 60;
        // Six buttons fill a column; the seventh on starts a second one to the right.
        const int columnStep = layout.width + 24;
        const int columns = p.buttons.size() > kButtonsPerColumn ? 2 : 1;
        const int panelWidth = layout.width + 48 + (columns - 1) * columnStep;
        const int panelHeight = 420;
        SwfTags children;
        std::uint16_t depth = 1;
        placeNamed(children, rectangle(panelWidth, panelHeight, p.panel), depth++, "panel", x(panelLeft), y(panelTop));
        // The title is centred across the whole panel, one column or two.
        placeNamed(children, text(p.title, panelWidth - 48, 44, 32), depth++, "lbl_title", x(layout.left),
                   y(panelTop + 8));
        // The local match page shows, at the right end of its title's row, the match its HOST
        // plays: the one SETTINGS or BOMB ROUND chose last.
        if (p.name == "menu_multiplayerlocal")
            placeNamed(children, chosenMatchType(kChosenMatchWidth), depth++, "mc_matchType",
                       x(panelLeft + panelWidth - 24 - kChosenMatchWidth), y(panelTop + 16));
        int top = layout.firstTop;
        for (std::size_t i = 0; i < p.buttons.size(); ++i)
        {
            const MenuButton& b = p.buttons[i];
            const InGameButtonPlace place = buttonPlace(i);
            placeNamed(children, button(b, layout), depth++, b.name, x(place.left), y(place.top));
            top = std::max(top, place.top + layout.step);
        }
        Avm1Asm labels;
        labelField(labels, "lbl_title", p.title);
        // While it shows, the local match page asks for servers and for its list of them on most
        // frames; the game spaces the broadcasts itself (and sends none while hosting or
        // joined), so that a search goes on until a host answers instead of resting on the first
        // broadcast. A page left, or covered by the join's page, asks nothing: its commands
        // would reach whatever page is on top.
        ShownChild poll;
        if (p.name == "menu_multiplayerlocal")
            poll = {everyFrame({{"MPWFFindServer", ""}, {"MPWFUpdateCurrentPage", p.name}}), depth++, "mc_findServer"};
        // The options' switches: each setting's state at the right end of its button, asked for
        // when the page shows and after each toggle (the buttons send "SetAdvancedDisplay" after
        // their own command).
        if (p.name == "menu_Options")
        {
            for (std::size_t i = 0; i < p.buttons.size(); ++i)
                for (const auto& [button, widget] : kOptionSwitches)
                    if (p.buttons[i].name == button)
                        placeNamed(children, optionSwitch(), depth++, widget,
                                   x(layout.left + layout.width - kSwitchWidth - 8),
                                   y(layout.firstTop + static_cast<int>(i) * layout.step + 16));
        }
        if (p.name == "menu_credit")
        {
            // The game puts its version in place of "%v".
            placeNamed(children, text(kVersionText, layout.width, 40, 24), depth++, "txt_version", x(layout.left),
                       y(top));
            labelField(labels, "txt_version", kVersionText);
        }
        return menuClip(children, &labels,
                        p.name == "menu_multiplayerwaiting" ? std::vector<std::string>{"ClientConnecting", "ClientFailed"}
                                                            : std::vector<std::string>{},
                        p.name == "menu_Options" ? "SetAdvancedDisplay" : "", poll);
    }

    // The match type of the page's settings ("_multiplayerMatchType" on the root, which HOST
    // saves) in its text "lbl", by the texts a found server's type shows: written again on the
    // frame after the value changes, as the clip loops over its second and third frames.
    std::uint16_t chosenMatchType(int width)
    {
        Avm1Asm follow;
        const auto chosen = [&follow] {
            follow.push({Avm1Item::String("_root")}).op(Avm1Asm::GetVariable);
            follow.push({Avm1Item::String("_multiplayerMatchType")}).op(Avm1Asm::GetMember);
        };
        follow.push({Avm1Item::String("shown")}).op(Avm1Asm::GetVariable);
        chosen();
        follow.op(Avm1Asm::Equals2).ifTrue("same");
        follow.push({Avm1Item::String("shown")});
        chosen();
        follow.op(Avm1Asm::SetVariable);
        int type = 0;
        for (const auto& [label, caption] : kMatchTypeTexts)
        {
            const std::string other = "not" + std::to_string(type);
            chosen();
            follow.push({Avm1Item::Int(type++)}).op(Avm1Asm::Equals2).op(Avm1Asm::Not).ifTrue(other);
            labelField(follow, "lbl", caption);
            follow.label(other);
        }
        follow.label("same");
        const std::vector<std::uint8_t> followBytes = follow.end().bytes();
        SwfTags body;
        placeNamed(body, text("", width, 30, 20), 1, "lbl", 0, 0);
        body.doAction(followBytes);
        body.showFrame();
        body.doAction(followBytes);
        body.showFrame();
        body.doAction(Avm1Asm().gotoFrame(1).op(Avm1Asm::Play).end().bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 3, body);
        return id;
    }

    // The logo: on "show" it plays for a moment, then stops, asks for the 3D background and
    // hands over to the background and the start menu.
    std::uint16_t logo()
    {
        SwfTags body;
        placeNamed(body, rectangle(kDesignWidth, kDesignHeight, SwfColor{0, 0, 0, 255}), 1, "", 0, 0);
        placeNamed(body, rectangle(480, 120, kButtonColor), 2, "", x(272), y(230));
        placeNamed(body, text("TARN", 480, 80, 64), 3, "lbl_logo", x(272), y(250));
        Avm1Asm first;
        labelField(first, "lbl_logo", "TARN");
        body.doAction(first.op(Avm1Asm::Stop).end().bytes());
        body.showFrame();
        // The first frame's stop may still be queued when "show" is reached (a clip that was
        // never drawn has not run it yet): playing on is this frame's own action.
        body.frameLabel("show");
        body.doAction(Avm1Asm().op(Avm1Asm::Play).end().bytes());
        body.showFrame();
        for (int i = 2; i < kLogoFrames; ++i)
            body.showFrame();
        Avm1Asm handOver;
        handOver.op(Avm1Asm::Stop);
        handOver.getUrl("FSCommand:Enable3D", "1");
        handOver.getUrl("FSCommand:SwitchMenu", "menu_Background");
        handOver.getUrl("FSCommand:PushMenu", "menu_StartMenu");
        handOver.end();
        body.doAction(handOver.bytes());
        body.showFrame();
        body.frameLabel("hide");
        body.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, static_cast<std::uint16_t>(kLogoFrames + 2), body);
        return id;
    }

    // The background: a title band across the top, kept under the pages.
    std::uint16_t background()
    {
        SwfTags children;
        placeNamed(children, rectangle(kDesignWidth, 64, SwfColor{16, 20, 32, 255}), 1, "band", 0, 0);
        placeNamed(children, text("TARN", 320, 48, 36), 2, "lbl_title", x(24), y(8));
        Avm1Asm labels;
        labelField(labels, "lbl_title", "TARN");
        // Covered by a page it plays "focus_out" and stays on screen. As it shows it asks for the
        // 3D background: the front end clears that request whenever it takes focus, and back from
        // a level it opens on this clip and the start menu, without the logo that asks the first
        // time.
        const std::uint16_t id =
            menuClip(children, &labels, {"focus_out", "focus_in", "GoFullScreen"}, "Enable3D");
        return id;
    }

    // A clip of one frame that stops there, over the children placed in `body`.
    std::uint16_t stillClip(SwfTags& body)
    {
        body.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 1, body);
        return id;
    }

    // A text field inside a clip of its own, named "lbl" there (the intro's "txtTitle.lbl").
    std::uint16_t labelClip(const std::string& initial, int width, int height, int pixels)
    {
        SwfTags body;
        placeNamed(body, text(initial, width, height, pixels), 1, "lbl", 0, 0);
        return stillClip(body);
    }

    // The loading screen: the briefing's title and its three texts over a dark panel, and the
    // start button, there from the first frame (so that the game can set its text while it
    // loads) but shown only by the "ShowNextButton" frame.
    std::uint16_t loading()
    {
        SwfTags body;
        std::uint16_t depth = 1;
        placeNamed(body, rectangle(kDesignWidth, kDesignHeight, SwfColor{12, 16, 24, 255}), depth++, "panel", 0, 0);
        placeNamed(body, text("", 900, 50, 36), depth++, "briefing_title", x(62), y(30));
        placeNamed(body, text("", 900, 110, 22), depth++, "lbltxt_objectives", x(62), y(110));
        placeNamed(body, text("", 900, 110, 22), depth++, "lbltxt_situation", x(62), y(230));
        placeNamed(body, text("", 900, 110, 22), depth++, "lbltxt_engagement", x(62), y(350));
        const InGameButtonPlace& place = kLoadingButton;
        MenuButtonLayout layout;
        layout.width = place.width;
        layout.height = place.height;
        const std::uint16_t start = button(MenuButton{"btn_loading", "START", "StartLevel", ""}, layout);
        placeNamed(body, start, depth++, "btn_loading", x(place.left), y(place.top));
        const auto showButton = [](bool visible) {
            Avm1Asm code;
            code.push({Avm1Item::String("btn_loading")}).op(Avm1Asm::GetVariable);
            code.push({Avm1Item::String("_visible"), Avm1Item::Bool(visible)}).op(Avm1Asm::SetMember);
            return code.op(Avm1Asm::Stop).end().bytes();
        };
        body.doAction(showButton(false));
        body.showFrame();
        for (const char* label : {"show", "ShowNextButton", "hide"})
        {
            body.frameLabel(label);
            body.doAction(std::string(label) == "hide" ? Avm1Asm().op(Avm1Asm::Stop).end().bytes()
                                                        : showButton(std::string(label) == "ShowNextButton"));
            body.showFrame();
        }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 4, body);
        return id;
    }

    // The mission intro: four texts over a band across the middle.
    std::uint16_t missionStart()
    {
        SwfTags children;
        std::uint16_t depth = 1;
        placeNamed(children, rectangle(kDesignWidth, 260, SwfColor{0, 0, 0, 255}), depth++, "band", 0, y(170));
        int top = 185;
        for (const char* name : {"txtTitle", "txtPosition", "txtPerso", "txtTime"})
        {
            placeNamed(children, labelClip("", 900, 50, 30), depth++, name, x(62), y(top));
            top += 60;
        }
        return menuClip(children, nullptr, {});
    }

    // The checkpoint notice: a small band with its text.
    std::uint16_t checkpoint()
    {
        SwfTags children;
        placeNamed(children, rectangle(360, 56, SwfColor{20, 60, 20, 255}), 1, "band", x(332), y(20));
        placeNamed(children, text("CHECKPOINT", 360, 40, 28), 2, "lbl", x(332), y(28));
        Avm1Asm labels;
        labelField(labels, "lbl", "CHECKPOINT");
        return menuClip(children, &labels, {});
    }

    // A clip of `frames` stopped frames holding the given named children on its first, for
    // clips the game moves to a frame (a timer, a team background).
    std::uint16_t framedClip(SwfTags& children, int frames)
    {
        SwfTags body = children;
        for (int i = 0; i < frames; ++i)
        {
            body.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
            body.showFrame();
        }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, static_cast<std::uint16_t>(frames), body);
        return id;
    }

    // A caption and, beside it, a clip holding the value text "lbl" (the debriefing's stats).
    void statRow(SwfTags& children, std::uint16_t& depth, Avm1Asm& labels, const std::string& name,
                 const std::string& caption, int top)
    {
        const std::string captionName = "cap_" + name.substr(5);
        placeNamed(children, text(caption, 360, 40, 26), depth++, captionName, x(150), y(top));
        labelField(labels, captionName, caption);
        placeNamed(children, labelClip("", 360, 40, 26), depth++, name, x(520), y(top));
    }

    // The debriefing: the world's title and the five statistics of the level.
    std::uint16_t debriefing()
    {
        SwfTags children;
        std::uint16_t depth = 1;
        Avm1Asm labels;
        placeNamed(children, rectangle(kDesignWidth, kDesignHeight, SwfColor{10, 14, 30, 255}), depth++, "panel", 0, 0);
        placeNamed(children, text("", 900, 50, 36), depth++, "stat_title", x(62), y(40));
        int top = 150;
        for (const auto& row : InGameDebriefingRows())
        {
            statRow(children, depth, labels, row.first, row.second, top);
            top += 70;
        }
        return menuClip(children, &labels, {});
    }

    // The mission failed: its title, why (in "lblReason"), and the way on: the restart from
    // the last checkpoint, or back to the start menu.
    std::uint16_t fail()
    {
        SwfTags children;
        std::uint16_t depth = 1;
        placeNamed(children, rectangle(kDesignWidth, kDesignHeight, SwfColor{50, 8, 8, 255}), depth++, "panel", 0, 0);
        placeNamed(children, text(kFailTitle, 900, 60, 40), depth++, "lbl_title", x(62), y(110));
        placeNamed(children, text("", 900, 60, 32), depth++, "lblReason", x(62), y(200));
        Avm1Asm labels;
        labelField(labels, "lbl_title", kFailTitle);
        for (const InGameFailButton& b : InGameFailButtons())
        {
            MenuButtonLayout layout;
            layout.width = b.place.width;
            layout.height = b.place.height;
            placeNamed(children, button(b.button, layout), depth++, b.button.name, x(b.place.left), y(b.place.top));
        }
        return menuClip(children, &labels, {});
    }

    // A clip of labelled segments, each stopping on its last frame, holding the given named
    // children on its first (the HUD's notices: "idle", then "Show" and "Hide").
    std::uint16_t segmentsClip(SwfTags& children, const std::vector<std::pair<std::string, int>>& segments)
    {
        SwfTags body = children;
        int frames = 0;
        for (const auto& segment : segments)
            for (int f = 0; f < segment.second; ++f, ++frames)
            {
                if (f == 0)
                    body.frameLabel(segment.first);
                if (f == segment.second - 1)
                    body.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
                body.showFrame();
            }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, static_cast<std::uint16_t>(frames), body);
        return id;
    }

    // The hint's clip: the segments "idle" (1 frame), "Show" and "Hide" (3 frames each), each
    // stopping on its last frame, over `children`, whose named ones show only from "Show" to
    // "Hide". A hint the game does not show (the hints option off) or has hidden is not seen,
    // though its text stays written.
    std::uint16_t hintClip(SwfTags& children, const std::vector<std::string>& shown)
    {
        const auto showing = [&shown](bool visible) {
            Avm1Asm code;
            for (const std::string& name : shown)
            {
                code.push({Avm1Item::String(name)}).op(Avm1Asm::GetVariable);
                code.push({Avm1Item::String("_visible"), Avm1Item::Bool(visible)}).op(Avm1Asm::SetMember);
            }
            return code;
        };
        SwfTags body = children;
        int frames = 0;
        for (const auto& [label, count] : {std::pair{"idle", 1}, std::pair{"Show", 3}, std::pair{"Hide", 3}})
            for (int f = 0; f < count; ++f, ++frames)
            {
                Avm1Asm code;
                if (f == 0)
                {
                    body.frameLabel(label);
                    code = showing(std::string(label) == "Show");
                }
                if (f == count - 1)
                    code.op(Avm1Asm::Stop);
                if (f == 0 || f == count - 1)
                    body.doAction(code.end().bytes());
                body.showFrame();
            }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, static_cast<std::uint16_t>(frames), body);
        return id;
    }

    // The objective banner's clip: "idle" (1 frame, stopped), then "Show" and two frames that
    // play in a loop. Its band is hidden while idle; from "Show" on it is drawn on every frame
    // that the HUD's "text_objective" (the clip's sibling) has a text. The game plays "Show" for
    // each new objective but never takes the banner back: an objective it clears (the next
    // match's start, a flag come home) only empties the text, so the band follows the text.
    std::uint16_t objectiveClip(SwfTags& children)
    {
        Avm1Asm hidden;
        hidden.push({Avm1Item::String("band")}).op(Avm1Asm::GetVariable);
        hidden.push({Avm1Item::String("_visible"), Avm1Item::Bool(false)}).op(Avm1Asm::SetMember);
        const auto followText = [] {
            Avm1Asm code;
            code.push({Avm1Item::String("band")}).op(Avm1Asm::GetVariable);
            code.push({Avm1Item::String("_visible")});
            code.push({Avm1Item::String("_parent")}).op(Avm1Asm::GetVariable);
            code.push({Avm1Item::String("text_objective")}).op(Avm1Asm::GetMember);
            code.push({Avm1Item::String("text")}).op(Avm1Asm::GetMember);
            code.push({Avm1Item::String("")}).op(Avm1Asm::Equals2).op(Avm1Asm::Not);
            code.op(Avm1Asm::SetMember);
            return code;
        };
        SwfTags body = children;
        body.frameLabel("idle");
        body.doAction(hidden.op(Avm1Asm::Stop).end().bytes());
        body.showFrame();
        body.frameLabel("Show");
        body.doAction(followText().end().bytes());
        body.showFrame();
        body.doAction(followText().end().bytes());
        body.showFrame();
        // Back to the frame after "Show", playing.
        body.doAction(followText().gotoFrame(2).op(Avm1Asm::Play).end().bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 4, body);
        return id;
    }

    // The ammunition notices "AMMO": three clips "ammo1" to "ammo3" down the left edge, above the
    // movement stick, where they cover no control. Each is idle until its "show" plays for
    // kNoticeFrames frames and stops on a last frame that empties the count, so the notice goes
    // away; in each, the icon "mc_ammo" (one frame per kind of item) with its count "text_ammo".
    std::uint16_t ammoNotices()
    {
        SwfTags children;
        for (std::uint16_t i = 1; i <= 3; ++i)
        {
            SwfTags iconChildren;
            // No band: an idle notice draws nothing.
            placeNamed(iconChildren, text("", kNoticeWidth, kNoticeHeight, 22), 1, "text_ammo", 0, 0);
            std::vector<std::pair<std::string, int>> kinds;
            for (const char* kind : {"ammo", "shell", "rocket", "bullet", "pistol", "frag", "flash"})
                kinds.emplace_back(kind, 1);
            SwfTags noticeChildren;
            placeNamed(noticeChildren, segmentsClip(iconChildren, kinds), 1, "mc_ammo", 0, 0);
            const std::uint16_t notice = noticeClip(noticeChildren);
            placeNamed(children, notice, i, "ammo" + std::to_string(i), x(kNoticeLeft), y(kNoticeTop + 44 * (i - 1)));
        }
        children.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
        children.showFrame();
        children.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 1, children);
        return id;
    }

    // A notice: "idle" on its first frame, then "show" for kNoticeFrames frames, the last of
    // which empties "mc_ammo"."text_ammo" and stops.
    std::uint16_t noticeClip(SwfTags& children)
    {
        SwfTags body = children;
        body.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
        body.frameLabel("idle");
        body.showFrame();
        for (int f = 0; f < kNoticeFrames; ++f)
        {
            if (f == 0)
                body.frameLabel("show");
            if (f == kNoticeFrames - 1)
            {
                Avm1Asm code;
                code.push({Avm1Item::String("mc_ammo")}).op(Avm1Asm::GetVariable);
                code.push({Avm1Item::String("text_ammo")}).op(Avm1Asm::GetMember);
                code.push({Avm1Item::String("text"), Avm1Item::String("")}).op(Avm1Asm::SetMember);
                code.op(Avm1Asm::Stop);
                body.doAction(code.end().bytes());
            }
            body.showFrame();
        }
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, static_cast<std::uint16_t>(1 + kNoticeFrames), body);
        return id;
    }

    // The HUD's notices during play: the hint band with "text_hint", the objective banner
    // ("mc_objective" with the HUD's "text_objective" over it) and the checkpoint notice.
    std::uint16_t hud()
    {
        SwfTags children;
        SwfTags hintChildren;
        placeNamed(hintChildren, rectangle(600, 40, SwfColor{20, 20, 20, 160}), 1, "band", 0, 0);
        placeNamed(hintChildren, text("", 600, 32, 20), 2, "text_hint", 0, y(6));
        placeNamed(children, hintClip(hintChildren, {"band", "text_hint"}), 1, "mc_hint", x(212), y(470));
        // The objective's band: nothing before its "Show" (free for all has no objective text),
        // then only under a text.
        SwfTags objectiveChildren;
        placeNamed(objectiveChildren, rectangle(560, 44, SwfColor{10, 30, 60, 200}), 1, "band", 0, 0);
        placeNamed(children, objectiveClip(objectiveChildren), 2, "mc_objective", x(232), y(96));
        placeNamed(children, text("", 540, 34, 22), 3, "text_objective", x(242), y(104));
        SwfTags checkpointChildren;
        placeNamed(checkpointChildren, text("", 300, 30, 20), 1, "lbl", 0, 0);
        placeNamed(children, segmentsClip(checkpointChildren, {{"idle", 1}, {"Show", 3}}), 4, "mc_checkpointSaved",
                   x(362), y(540));
        children.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
        children.showFrame();
        children.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 1, children);
        return id;
    }

    // The ending: a closing title over a black screen.
    std::uint16_t ending()
    {
        SwfTags children;
        placeNamed(children, rectangle(kDesignWidth, kDesignHeight, SwfColor{0, 0, 0, 255}), 1, "panel", 0, 0);
        placeNamed(children, text("THE END", 600, 80, 56), 2, "lbl_title", x(212), y(260));
        Avm1Asm labels;
        labelField(labels, "lbl_title", "THE END");
        return menuClip(children, &labels, {});
    }

    // A bar that the game drives through its "TimeBarValue" (0 to 100, a number from the first
    // frame): a dark track and, over it, the clip "fill", whose width follows the value on every
    // frame while the bar loops over its second and third frames ("Show" starts the loop,
    // "Hide" stops it).
    std::uint16_t timeBar(int width, int height, const SwfColor& colour)
    {
        const std::uint16_t track = rectangle(width, height, SwfColor{16, 20, 28, 190});
        SwfTags fillBody;
        placeNamed(fillBody, rectangle(width - 4, height - 4, colour), 1, "", 0, 0);
        fillBody.showFrame();
        fillBody.end();
        const std::uint16_t fill = nextId();
        m_movie.defineSprite(fill, 1, fillBody);
        SwfTags body;
        placeNamed(body, track, 1, "", 0, 0);
        placeNamed(body, fill, 2, "fill", x(2), y(2));
        Avm1Asm start;
        start.push({Avm1Item::String("TimeBarValue"), Avm1Item::Int(0)}).op(Avm1Asm::SetVariable);
        body.doAction(start.end().bytes());
        body.showFrame();
        body.frameLabel("Show");
        Avm1Asm follow;
        follow.push({Avm1Item::String("fill")}).op(Avm1Asm::GetVariable);
        follow.push({Avm1Item::String("_xscale"), Avm1Item::String("TimeBarValue")}).op(Avm1Asm::GetVariable);
        follow.op(Avm1Asm::SetMember);
        body.doAction(follow.end().bytes());
        body.showFrame();
        body.doAction(Avm1Asm().gotoFrame(1).op(Avm1Asm::Play).end().bytes());
        body.showFrame();
        body.frameLabel("Hide");
        body.doAction(Avm1Asm().op(Avm1Asm::Stop).end().bytes());
        body.showFrame();
        body.end();
        const std::uint16_t id = nextId();
        m_movie.defineSprite(id, 4, body);
        return id;
    }

    // The match's bars, top left (the match's clock is the HUD's, top middle): "topProgressBar" with the two score bars ("topBar" over
    // "bottomBar", blue and red) and their texts ("topText", "bottomText", each with its "lbl")
    // to their left, and the team logo "teamlogo"; under them the experience bar "xpBar" and
    // the rank pop-up "RankPop" with its "rankTitle" and "XPIcon" (its "lvl").
    std::uint16_t progressBars()
    {
        constexpr int barLeft = 190, barWidth = 220, textWidth = 160;
        SwfTags score;
        std::uint16_t depth = 1;
        placeNamed(score, rectangle(barWidth + textWidth + 20, 50, SwfColor{10, 14, 22, 150}), depth++, "",
                   x(barLeft - textWidth - 14), y(4));
        placeNamed(score, timeBar(barWidth, 16, SwfColor{70, 140, 240, 255}), depth++, "topBar", x(barLeft), y(10));
        placeNamed(score, labelClip("", textWidth, 20, 16), depth++, "topText", x(barLeft - textWidth - 8), y(7));
        placeNamed(score, timeBar(barWidth, 16, SwfColor{230, 70, 60, 255}), depth++, "bottomBar", x(barLeft), y(32));
        placeNamed(score, labelClip("", textWidth, 20, 16), depth++, "bottomText", x(barLeft - textWidth - 8), y(29));
        placeNamed(score, labelClip("", 40, 20, 16), depth++, "teamlogo", x(barLeft + barWidth - 40), y(60));
        const std::uint16_t top = framedClip(score, 1);
        SwfTags children;
        depth = 1;
        placeNamed(children, top, depth++, "topProgressBar", 0, 0);
        placeNamed(children, timeBar(barWidth + textWidth + 20, 8, SwfColor{245, 200, 40, 255}), depth++, "xpBar",
                   x(barLeft - textWidth - 14), y(58));
        SwfTags rank;
        placeNamed(rank, labelClip("", 200, 22, 18), 1, "rankTitle", 0, 0);
        SwfTags icon;
        placeNamed(icon, text("", 40, 22, 18), 1, "lvl", 0, 0);
        placeNamed(rank, framedClip(icon, 1), 2, "XPIcon", x(204), 0);
        placeNamed(children, framedClip(rank, 1), depth++, "RankPop", x(barLeft - 100), y(70));
        return menuClip(children, nullptr, {});
    }

    // The results screen of a match: ten player lines, the team panel, the title, the wait
    // for the host and the add-friend buttons.
    std::uint16_t matchStats()
    {
        SwfTags children;
        std::uint16_t depth = 1;
        placeNamed(children, rectangle(kDesignWidth, kDesignHeight, SwfColor{14, 18, 28, 255}), depth++, "panel", 0, 0);
        // The team panel's background, one frame per team value.
        SwfTags bgChildren;
        placeNamed(bgChildren, rectangle(kDesignWidth, 40, SwfColor{40, 40, 60, 255}), 1, "", 0, 0);
        const std::uint16_t bg = framedClip(bgChildren, kMatchTeamFrames);
        SwfTags teamStats;
        placeNamed(teamStats, bg, 1, "bg", 0, 0);
        const std::uint16_t teamStatsClip = framedClip(teamStats, 1);
        SwfTags statsChildren;
        placeNamed(statsChildren, teamStatsClip, 1, "mc_teamStats", 0, 0);
        placeNamed(children, framedClip(statsChildren, 1), depth++, "mc_stats", 0, y(60));
        placeNamed(children, labelClip("", 900, 44, 30), depth++, "mc_titre", x(62), y(8));
        // Between the two buttons of MatchStatsButtons().
        placeNamed(children, labelClip("", 480, 30, 20), depth++, "lblWaitingForHost", x(272), y(560));
        placeNamed(children, text("", 400, 24, 16), depth++, "noUploadtxt", x(312), y(530));
        for (int team = 1; team <= 2; ++team)
        {
            const std::string n = std::to_string(team);
            placeNamed(children, text("", 300, 30, 22), depth++, "lbl_team" + n + "label", x(team == 1 ? 62 : 562),
                       y(64));
            placeNamed(children, text("", 120, 30, 22), depth++, "lbl_team" + n + "score", x(team == 1 ? 380 : 880),
                       y(64));
        }
        for (int line = 1; line <= kMatchStatsLines; ++line)
        {
            const std::string n = std::to_string(line);
            const int top = 100 + (line - 1) * 42;
            placeNamed(children, text("", 300, 32, 22), depth++, "lbl_player" + n + "Name", x(110), y(top));
            placeNamed(children, text("", 100, 32, 22), depth++, "lbl_player" + n + "Kill", x(420), y(top));
            placeNamed(children, text("", 100, 32, 22), depth++, "lbl_player" + n + "Killed", x(530), y(top));
            placeNamed(children, text("", 100, 32, 22), depth++, "lbl_player" + n + "Score", x(640), y(top));
            placeNamed(children, text("", 140, 32, 22), depth++, "lbl_player" + n + "Points", x(750), y(top));
            SwfTags rank;
            placeNamed(rank, text("", 40, 32, 22), 1, "rankNumber", 0, 0);
            placeNamed(children, framedClip(rank, 1), depth++, "Rank" + n, x(62), y(top));
            const MenuButtonLayout layout{0, 40, 32, 0, 0};
            placeNamed(children, button(MenuButton{"btn_addFriend" + n, "+", "MPPLZAddFriend", std::to_string(line - 1)}, layout), depth++,
                       "btn_addFriend" + n, x(910), y(top));
        }
        // The way on from the results: the next match, or back to the menu.
        for (const auto& [b, place] : MatchStatsButtons())
        {
            MenuButtonLayout layout;
            layout.width = place.width;
            layout.height = place.height;
            placeNamed(children, button(b, layout), depth++, b.name, x(place.left), y(place.top));
        }
        return menuClip(children, nullptr, {"Display"});
    }

    // The box a match raises once its connection is gone (its host left, or the link was
    // lost): over the whole screen, since the paused match draws neither its level nor its HUD
    // under it. The game writes the message into "lbl_message"."lbl" (unmarked: no change of
    // language may empty it); its one button leaves the match for the start menu.
    std::uint16_t messageBox()
    {
        SwfTags children;
        std::uint16_t depth = 1;
        // The texts under the box are drawn (out of the player's text buffer) before its panel,
        // which then covers them: the score bars' names would otherwise show through.
        SwfTags marker;
        placeNamed(children, stillClip(marker), depth++, "flush_text", 0, 0);
        placeNamed(children, rectangle(kDesignWidth, kDesignHeight, SwfColor{12, 16, 24, 255}), depth++, "panel", 0, 0);
        placeNamed(children, rectangle(kMessageBoxWidth, 280, SwfColor{30, 40, 70, 255}), depth++, "box",
                   x(kMessageBoxLeft), y(kMessageBoxTop));
        placeNamed(children, labelClip("", kMessageBoxWidth - 40, 100, 30), depth++, "lbl_message",
                   x(kMessageBoxLeft + 20), y(kMessageBoxTop + 50));
        const auto& [b, place] = MessageBoxButton();
        MenuButtonLayout layout;
        layout.width = place.width;
        layout.height = place.height;
        placeNamed(children, button(b, layout), depth++, b.name, x(place.left), y(place.top));
        return menuClip(children, nullptr, {});
    }

    // The loadout: the choices the game fills ("primChoice", "secChoice", "skillChoice",
    // strings from the first frame) and the respawn countdown "mc_timer" (one frame per
    // thirtieth of a second) with its text "lbl_timer"."lbl".
    std::uint16_t weaponSelector()
    {
        SwfTags timerChildren;
        placeNamed(timerChildren, labelClip("", 200, 40, 28), 1, "lbl_timer", 0, 0);
        const std::uint16_t timer = framedClip(timerChildren, kRespawnTimerFrames);
        SwfTags children;
        placeNamed(children, rectangle(kDesignWidth, kDesignHeight, SwfColor{20, 24, 20, 255}), 1, "panel", 0, 0);
        placeNamed(children, timer, 2, "mc_timer", x(412), y(20));
        // The way out of the loadout (the sample offers no choice): the match waits on this
        // screen until it is pressed.
        const InGameButtonPlace& place = kDeployButton;
        MenuButtonLayout layout;
        layout.width = place.width;
        layout.height = place.height;
        const std::uint16_t deploy = button(MenuButton{"btn_deploy", "DEPLOY", "MPWeaponSelectionCompleted", ""}, layout);
        placeNamed(children, deploy, 3, "btn_deploy", x(place.left), y(place.top));
        Avm1Asm choices;
        for (const char* name : {"primChoice", "secChoice", "skillChoice"})
        {
            choices.push({Avm1Item::String(name), Avm1Item::String("-1")});
            choices.op(Avm1Asm::SetVariable);
        }
        return menuClip(children, &choices, {});
    }

private:
    SwfMovie& m_movie;
    double m_scaleX;
    double m_scaleY;
    std::uint16_t m_nextId = 1;
    std::uint16_t m_fontId = 0;
};

} // namespace

std::vector<MenuPage> FrontEndPages()
{
    std::vector<MenuPage> pages = {
        {"menu_StartMenu",
         "MAIN MENU",
         SwfColor{24, 48, 110, 255},
         {{"btn_play", "PLAY", "PushMenu", "menu_Play"},
          {"btn_options", "OPTIONS", "PushMenu", "menu_Options"},
          {"btn_credits", "CREDITS", "PushMenu", "menu_credit"},
          {"btn_exit", "EXIT", "Exit", "exit_confirmed"}}},
        {"menu_Play",
         "PLAY",
         SwfColor{24, 110, 48, 255},
         {{"btn_newgame", "NEW GAME", "StartGame", "NewGame"},
          {"btn_continue", "CONTINUE", "StartGame", "Continue"},
          {"btn_multiplayer", "MULTIPLAYER", "PushMenu", "menu_multiplayerlocal"},
          {"btn_back", "BACK", "PopMenu", ""}}},
        {"menu_Options",
         "OPTIONS",
         SwfColor{90, 30, 100, 255},
         {{"btn_blood", "BLOOD", "ToggleBlood", "", {}, "SetAdvancedDisplay"},
          {"btn_hints", "HINTS", "ToggleHints", "", {}, "SetAdvancedDisplay"},
          {"btn_english", "ENGLISH", "ChangeLanguage", "English"},
          {"btn_back", "BACK", "PopMenu", ""}}},
        {"menu_credit", "CREDITS", SwfColor{110, 30, 30, 255}, {{"btn_back", "BACK", "PopMenu", ""}}},
        // The local match: a host saves the page's settings, opens the link and goes to the
        // match's level at once, where players join it; a client searches, and the servers its
        // search finds are listed in the second column, each a button that joins it.
        {"menu_multiplayerlocal",
         "LOCAL MATCH",
         SwfColor{30, 90, 100, 255},
         {{"btn_host", "HOST", "MPSaveSettings", "", {}, "MPWFHost"},
          {"btn_search", "SEARCH", "MPWFSearch", ""},
          {"btn_settings", "SETTINGS", "MPSaveSettings", "", {{"_multiplayerMatchType", 0}}},
          // The same settings for a round of defuse the bomb: the first team defuses the bomb
          // at the site before the yard's wall, the second stops it until the clock runs out.
          {"btn_bomb", "BOMB ROUND", "MPSaveSettings", "", {{"_multiplayerMatchType", 3}}},
          // Back to the play page: the search, or a link opened, ends with the page.
          {"btn_back", "BACK", "closeConnection", "", {}, "PopMenu"}}},
        // Shown while a client joins ("ClientConnecting", or "ClientFailed"), until the host's
        // settings take it to the match; CANCEL goes back to the list, searching again.
        {"menu_multiplayerwaiting",
         "JOINING",
         SwfColor{30, 90, 100, 255},
         {{"btn_cancel", "CANCEL", "MPWFStopJoining", "", {}, "PopMenu"}}},
    };
    // The local match page's list, after its five commands (so in the second column): place n
    // joins the n-th server of the list ("MPWFJoin" with n in two digits).
    for (MenuPage& page : pages)
        for (int n = 1; page.name == "menu_multiplayerlocal" && n <= kRoomCount; ++n)
        {
            char number[4];
            std::snprintf(number, sizeof number, "%02d", n);
            page.buttons.push_back({std::string("btn_server") + number, "", "MPWFJoin", number, {}, "", true});
        }
    return pages;
}

int FrontEndButtonIndex(const std::string& page, const std::string& button)
{
    for (const MenuPage& p : FrontEndPages())
        for (std::size_t i = 0; p.name == page && i < p.buttons.size(); ++i)
            if (p.buttons[i].name == button)
                return static_cast<int>(i);
    return -1;
}

InGameButtonPlace FrontEndButtonPlace(const std::string& page, const std::string& button)
{
    const int index = FrontEndButtonIndex(page, button);
    return index < 0 ? InGameButtonPlace{-1, -1, 0, 0} : buttonPlace(static_cast<std::size_t>(index));
}

std::string MenuTextKey(const std::string& text)
{
    std::string key;
    for (const char c : text)
    {
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
        else if (!key.empty() && key.back() != '_')
            key += '_';
    }
    while (!key.empty() && key.back() == '_')
        key.pop_back();
    return key;
}

std::vector<std::pair<std::string, std::string>> FrontEndTexts()
{
    std::vector<std::pair<std::string, std::string>> texts;
    auto add = [&texts](const std::string& text)
    {
        const std::string key = MenuTextKey(text);
        for (const auto& known : texts)
            if (known.first == key)
                return;
        texts.emplace_back(key, text);
    };
    add("TARN");
    for (const MenuPage& page : FrontEndPages())
    {
        add(page.title);
        for (const MenuButton& b : page.buttons)
            if (!b.label.empty())
                add(b.label);
    }
    // The server list's texts.
    add(kNoServerText);
    add(kMatchMapText);
    for (const auto& type : kMatchTypeTexts)
        add(type.second);
    add(kVersionText);
    // The options' switches.
    add("ON");
    add("OFF");
    return texts;
}

SwfMovie FrontEndMenuMovie(int stageWidth, int stageHeight)
{
    SwfMovie movie;
    movie.frame = SwfRect{0, stageWidth * kTwips, 0, stageHeight * kTwips};
    Builder build(movie, stageWidth, stageHeight);
    build.defineFont();

    // Root depths in drawing order: the logo, the pages over the background. The menus give the
    // front end's 3D panel nothing to show, so the movie has no "panel3d" clip and the room shows
    // behind the pages with no panel hung in it.
    std::uint16_t depth = 1;
    placeNamed(movie, build.logo(), depth++, "menu_Logo", 0, 0);
    placeNamed(movie, build.background(), depth++, "menu_Background", 0, 0);
    for (const MenuPage& page : FrontEndPages())
        placeNamed(movie, build.page(page), depth++, page.name, 0, 0);
    // The local match's settings as the settings page leaves them on the root ("MPSaveSettings"
    // reads them): the first map, free for all, 5 minutes, 10 kills, regeneration, 10 players.
    Avm1Asm settings;
    for (const auto& [name, value] : {std::pair{"_multiplayerLevel", 0}, std::pair{"_multiplayerMatchType", 0},
                                      std::pair{"_timeLimit", 5}, std::pair{"_scoreLimit", 10},
                                      std::pair{"_regeneration", 1}, std::pair{"_maxPlayer", 10},
                                      std::pair{"_autoLock", 0}, std::pair{"_HostPrivate", 0}})
    {
        settings.push({Avm1Item::String(name), Avm1Item::Int(value)});
        settings.op(Avm1Asm::SetVariable);
    }
    movie.doAction(settings.end().bytes());
    movie.showFrame();
    return movie;
}

MenuPage InGamePausePage(bool match)
{
    MenuPage page{"menu_IGM",
                  "PAUSE",
                  SwfColor{30, 40, 70, 255},
                  {{"btn_resume", "RESUME", "GoBackToGame", ""},
                   {"btn_restart", "RESTART", "RestartLevel", ""},
                   {"btn_quit", "QUIT", "QuitToMenu", ""}}};
    // A match is restarted for everybody in it, as its next match: the host starts it and
    // sends it to the others, a client's RESTART does nothing. Restarting the level on one
    // device alone would leave that device paused with its menus gone.
    if (match)
        page.buttons[1].command = "GoToNextLevel";
    // In a match the player gives up its life and waits for its respawn. The mission has no
    // respawn: a death there is the failure menu, so the button would only end the attempt.
    // The menu closes with it, as RESUME closes it: the death plays and the match goes on, and
    // the player's next touches reach the controls under it.
    if (match)
        page.buttons.push_back({"btn_suicide", "SUICIDE", "MPCommitSuicide", "", {}, "GoBackToGame"});
    return page;
}

std::vector<InGameFailButton> InGameFailButtons()
{
    return {{{"btn_restartCheckpoint", "RESTART FROM CHECKPOINT", "RestartCheckPoint", ""}, kFailRestartButton},
            {{"btn_quit", "QUIT", "QuitToMenu", ""}, kFailQuitButton}};
}

std::vector<std::pair<MenuButton, InGameButtonPlace>> MatchStatsButtons()
{
    return {{{"btn_next", "NEXT MATCH", "GoToNextLevel", ""}, {20, 540, 240, 48}},
            {{"btn_quit", "QUIT", "QuitToMenu", ""}, {764, 540, 240, 48}}};
}

std::pair<MenuButton, InGameButtonPlace> MessageBoxButton()
{
    return {{"btn_ok", "OK", "QuitToMenu", ""}, {392, 340, 240, 56}};
}

std::vector<std::pair<std::string, std::string>> InGameTexts()
{
    std::vector<std::pair<std::string, std::string>> texts;
    // The match's page: the single-player one and SUICIDE.
    const MenuPage pause = InGamePausePage(true);
    for (const std::string& text :
         {pause.title, std::string("CHECKPOINT"), std::string("START"), std::string("THE END"), std::string(kFailTitle)})
        texts.emplace_back(MenuTextKey(text), text);
    for (const auto& row : InGameDebriefingRows())
        texts.emplace_back(MenuTextKey(row.second), row.second);
    for (const MenuButton& b : pause.buttons)
        texts.emplace_back(MenuTextKey(b.label), b.label);
    // (QUIT is the pause menu's too: one text per key.)
    std::vector<std::string> labels;
    for (const InGameFailButton& b : InGameFailButtons())
        labels.push_back(b.button.label);
    for (const auto& b : MatchStatsButtons())
        labels.push_back(b.first.label);
    labels.push_back(MessageBoxButton().first.label);
    for (const std::string& label : labels)
        if (std::none_of(texts.begin(), texts.end(), [&label](const auto& text) { return text.second == label; }))
            texts.emplace_back(MenuTextKey(label), label);
    return texts;
}

std::vector<std::pair<std::string, std::string>> InGameDebriefingRows()
{
    return {{"stat_kills", "KILLS"},
            {"stat_headshots", "HEAD SHOTS"},
            {"stat_accuracy", "ACCURACY"},
            {"stat_time", "TIME"},
            {"stat_best_time", "BEST TIME"}};
}

SwfMovie InGameMenuMovie(int stageWidth, int stageHeight)
{
    SwfMovie movie;
    movie.frame = SwfRect{0, stageWidth * kTwips, 0, stageHeight * kTwips};
    Builder build(movie, stageWidth, stageHeight);
    build.defineFont();
    std::uint16_t depth = 1;
    // Under the menus.
    placeNamed(movie, build.hud(), depth++, "HUD", 0, 0);
    placeNamed(movie, build.loading(), depth++, "menu_LOADING", 0, 0);
    placeNamed(movie, build.missionStart(), depth++, "menu_MissionStart", 0, 0);
    placeNamed(movie, build.checkpoint(), depth++, "menu_checkpoint", 0, 0);
    placeNamed(movie, build.page(InGamePausePage()), depth++, "menu_IGM", 0, 0);
    placeNamed(movie, build.debriefing(), depth++, "menu_DEBRIEFING", 0, 0);
    placeNamed(movie, build.fail(), depth++, "menu_fail", 0, 0);
    placeNamed(movie, build.ending(), depth++, "menu_Ending", 0, 0);
    placeNamed(movie, build.ammoNotices(), depth++, "AMMO", 0, 0);
    movie.showFrame();
    return movie;
}

SwfMovie MultiplayerHudMovie(int stageWidth, int stageHeight)
{
    SwfMovie movie;
    movie.frame = SwfRect{0, stageWidth * kTwips, 0, stageHeight * kTwips};
    Builder build(movie, stageWidth, stageHeight);
    build.defineFont();
    std::uint16_t depth = 1;
    // Under the menus, the HUD's banner: the match's objective texts (the sudden death of a
    // tie when the clock runs out) show on it.
    placeNamed(movie, build.hud(), depth++, "HUD", 0, 0);
    placeNamed(movie, build.matchStats(), depth++, "menu_stats", 0, 0);
    placeNamed(movie, build.weaponSelector(), depth++, "menu_weaponsSelector", 0, 0);
    placeNamed(movie, build.page(InGamePausePage(true)), depth++, "menu_IGM", 0, 0);
    // Shown while the player is dead; empty, as the sample's loadout offers no choice.
    SwfTags none;
    placeNamed(movie, build.menuClip(none, nullptr, {}), depth++, "menu_deathInterface", 0, 0);
    // The score bars and the experience bar, top left.
    placeNamed(movie, build.progressBars(), depth++, "menu_ProgressBar", 0, 0);
    // Over everything, the bars included: the box of a match whose connection is gone.
    placeNamed(movie, build.messageBox(), depth++, "menu_messageBox", 0, 0);
    movie.showFrame();
    return movie;
}

} // namespace test
} // namespace tarn
