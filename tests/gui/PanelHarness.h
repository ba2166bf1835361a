/*
 * Gui owns an ImGui context and runs a test's content callback one frame at a time. The
 * constructor hooks RecordItem and RecordText into the global probes, through which drawn widgets
 * report rectangles and texts into two shared maps that every frame refills. Mouse helpers aim at
 * the rectangles of the last frame, so run at least one frame after SetContent before hovering or
 * clicking. FakePlatform logs window requests for later checks.
 */
#pragma once
// Drives the window's panels through ImGui without a window: a context with a display size and a
// built font atlas, simulated mouse and keys, frames run by the test, no renderer.
#include "../support/TempCwd.h"
#include "gui/IGuiPlatform.h"
#include "gui/ItemProbe.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <map>
#include <string>

namespace harness {

inline std::map<std::string, ImRect>& Items() {
    static std::map<std::string, ImRect> items;
    return items;
}

// An id reported twice in one frame keeps only the last rectangle.
inline void RecordItem(const char* id, ImVec2 min, ImVec2 max) { Items()[id] = ImRect(min, max); }

inline std::map<std::string, std::string>& Texts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

inline void RecordText(const char* id, const char* text) { Texts()[id] = text; }

// These are indices into io.KeysDown; a key added here also needs its KeyMap entry in the
// constructor.
enum Key { kLeft = 1, kRight, kEnter, kTab, kBackspace, kEscape, kSpace, kUp, kDown };

class Gui {
public:
    explicit Gui(ImVec2 display = ImVec2(500, 6000)) {
        m_ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        // ImGui time advances by a fixed step, not the wall clock: 30 frames are half a second.
        io.DeltaTime = 1.0f / 60.0f;
        // Without an ini file no window layout is loaded or saved, so tests don't inherit state
        // from each other.
        io.IniFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
        io.KeyMap[ImGuiKey_RightArrow] = kRight;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Tab] = kTab;
        io.KeyMap[ImGuiKey_Backspace] = kBackspace;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        io.KeyMap[ImGuiKey_Space] = kSpace;
        io.KeyMap[ImGuiKey_UpArrow] = kUp;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // The call is made for its side effect of building the font atlas, which NewFrame needs;
        // the pixels go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        g_itemProbe = &RecordItem;
        g_textProbe = &RecordText;
    }
    ~Gui() {
        // The probes are process-wide, so destroying one Gui also stops recording for any other
        // still alive.
        g_itemProbe = nullptr;
        g_textProbe = nullptr;
        ImGui::DestroyContext(m_ctx);
    }

    void SetContent(std::function<void()> content) { m_content = std::move(content); }

    void Frame() {
        // Clearing first means Has() is true only for items drawn in the latest frame.
        Items().clear();
        Texts().clear();
        ImGui::NewFrame();
        if (m_content) m_content();
        ImGui::Render();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    bool Has(const std::string& id) const { return Items().count(id) != 0; }
    // The text reported under `id` in the last frame ("##Tooltip": the tooltip shown), or "".
    std::string Text(const std::string& id) const {
        auto it = Texts().find(id);
        return it == Texts().end() ? std::string() : it->second;
    }
    // An unknown id gives a default rectangle instead of an error, so check Has() before clicking.
    ImRect Rect(const std::string& id) const {
        auto it = Items().find(id);
        return it == Items().end() ? ImRect() : it->second;
    }

    void MoveTo(ImVec2 p) {
        ImGui::GetIO().MousePos = p;
        Frame();
    }
    void Hover(const std::string& id) { MoveTo(Rect(id).GetCenter()); }

    void Click(const std::string& id, bool ctrl = false) {
        Hover(id);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        // ImGui compares button state between frames, so press and release each need their own;
        // Ctrl stays down until the release has been processed.
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        io.KeyCtrl = false;
        Frame();
    }

    void PressKey(Key k) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[k] = true;
        Frame();
        io.KeysDown[k] = false;
        Frame();
    }

    // Ctrl+click turns a slider into a text field; the text replaces the value on Enter.
    void TypeIntoSlider(const std::string& id, const char* text) {
        Click(id, true);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
        PressKey(kEnter);
        Frame();
    }

private:
    ImGuiContext* m_ctx = nullptr;
    std::function<void()> m_content;
};

// Records what the panels ask of the window; the dialogs answer with a preset path or cancel.
class FakePlatform : public IGuiPlatform {
public:
    void SetAlwaysOnTop(bool on) override { always_on_top_calls.push_back(on); }
    void ResizeWindow(int x, int y, int w, int h) override { resized.push_back({x, y, w, h}); }
    void SaveWindowGeometry(bool graphsMode) override { saved_modes.push_back(graphsMode); }
    bool OpenPresetFileDialog(std::string& path) override {
        // An empty answer acts as cancel and leaves `path` untouched.
        if (dialog_answer.empty()) return false;
        path = dialog_answer;
        return true;
    }
    bool SavePresetFileDialog(std::string& path, const std::string& defaultName) override {
        // Stored before the cancel check, so the suggested name is recorded even when the dialog
        // is cancelled.
        last_default_name = defaultName;
        if (dialog_answer.empty()) return false;
        path = dialog_answer;
        return true;
    }
    void* GetWindowHandle() override { return nullptr; }

    struct Rect4 {
        int x, y, w, h;
    };
    std::vector<bool> always_on_top_calls;
    std::vector<Rect4> resized;
    std::vector<bool> saved_modes;
    std::string dialog_answer;
    std::string last_default_name;
};

}  // namespace harness
