/*
 * Turns a skin layout into a control tree. BuildLayout starts a Builder at depth zero, and
 * BuildFile reads and parses one file. If the file's root is a Window, BuildFile applies the
 * window attributes, fonts and defaults (only at depth zero) and builds its first control child;
 * any other root is itself the control. BuildControl creates each element through CreateControl,
 * applies the element's default style and then its own attributes, and recurses into children,
 * following Include into other files one depth deeper. Any failure returns nullptr all the way up,
 * with the reason in error.
 */
#include "ui/layouts.h"

#include <vector>

#include "ui/container.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/xml_parser.h"

namespace lumora {
namespace ui {
namespace {

// Includes nest at most this deep (a layout including itself stops here).
constexpr int kMaxIncludeDepth = 8;

class Builder {
 public:
  explicit Builder(PaintManager* manager) : m_manager(manager) {}

  std::unique_ptr<Control> BuildFile(const std::string& file, int depth, std::string* error) {
    // Depth counts files, not elements: the top file is 0 and each Include adds one, so the ninth
    // nested include is refused.
    if (depth > kMaxIncludeDepth) {
      *error = "includes nest too deep: " + file;
      return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!m_manager->GetSkin() || !m_manager->GetSkin()->Read(file, &bytes)) {
      *error = "layout not found: " + file;
      return nullptr;
    }
    std::string parseError;
    auto doc = ParseXml(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &parseError);
    if (!doc) {
      *error = file + ": " + parseError;
      return nullptr;
    }
    // A file whose root is not a Window is one control. A Window in an included file still builds
    // its control, but its attributes, fonts and defaults are skipped.
    if (doc->name != "Window") return BuildControl(*doc, depth, error);
    if (depth == 0) ApplyWindow(*doc);
    std::unique_ptr<Control> root;
    for (const auto& child : doc->children) {
      if (child->name == "Font") {
        if (depth == 0) AddFont(*child);
      } else if (child->name == "Default") {
        const std::string* name = child->Attribute("name");
        const std::string* value = child->Attribute("value");
        if (depth == 0 && name && value) m_manager->AddDefault(*name, *value);
      } else if (!root) {
        root = BuildControl(*child, depth, error);
        if (!root) return nullptr;
      }
    }
    if (!root) *error = file + ": no control";
    return root;
  }

 private:
  // Each known attribute overwrites one field of the manager's WindowAttributes; unknown names are
  // passed over.
  void ApplyWindow(const XmlNode& node) {
    WindowAttributes& w = m_manager->Attributes();
    int v[4];
    for (const auto& a : node.attributes) {
      if (a.first == "size") {
        ParseInts(a.second, v, 2);
        w.size = SIZE{v[0], v[1]};
      } else if (a.first == "caption") {
        ParseInts(a.second, v, 4);
        w.caption = RECT{v[0], v[1], v[2], v[3]};
      } else if (a.first == "roundcorner") {
        ParseInts(a.second, v, 2);
        w.roundCorner = SIZE{v[0], v[1]};
      } else if (a.first == "mininfo") {
        ParseInts(a.second, v, 2);
        w.minSize = SIZE{v[0], v[1]};
      } else if (a.first == "sizebox") {
        ParseInts(a.second, v, 4);
        w.sizeBox = RECT{v[0], v[1], v[2], v[3]};
      } else if (a.first == "showshadow") {
        w.shadow = ParseBool(a.second);
      } else if (a.first == "shadowimage") {
        w.shadowImage = a.second;
      } else if (a.first == "shadowsize") {
        ParseInts(a.second, v, 1);
        w.shadowSize = v[0];
      } else if (a.first == "shadowcorner") {
        ParseInts(a.second, v, 4);
        w.shadowCorner = RECT{v[0], v[1], v[2], v[3]};
      } else if (a.first == "shadowdarkness") {
        ParseInts(a.second, v, 1);
        w.shadowDarkness = v[0];
      } else if (a.first == "shadowsharpness") {
        ParseInts(a.second, v, 1);
        w.shadowSharpness = v[0];
      } else if (a.first == "shadowcolor") {
        ParseColor(a.second, &w.shadowColor);
      }
    }
  }

  void AddFont(const XmlNode& node) {
    // The defaults are id 0 and size 12. A size of zero or less keeps 12, and a missing name falls
    // back to SimSun.
    int id = 0, size = 12;
    int v[1];
    if (const std::string* s = node.Attribute("id")) {
      ParseInts(*s, v, 1);
      id = v[0];
    }
    if (const std::string* s = node.Attribute("size")) {
      ParseInts(*s, v, 1);
      if (v[0] > 0) size = v[0];
    }
    const std::string* name = node.Attribute("name");
    const std::string* bold = node.Attribute("bold");
    const std::string* isDefault = node.Attribute("default");
    // The manager replaces any font with the same id, and makes this one the default if asked or
    // if there is no default yet.
    m_manager->AddFont(id, Utf8ToWide(name ? *name : std::string("SimSun")), size, bold && ParseBool(*bold),
                       isDefault && ParseBool(*isDefault));
  }

  void ApplyAttribute(Control* control, const std::string& name, const std::string& value) {
    // textfile is not stored as itself. The named skin file is read and becomes the text
    // attribute, with a leading UTF-8 byte order mark removed. An unreadable file leaves the text
    // unchanged.
    if (name == "textfile") {
      std::vector<uint8_t> bytes;
      if (m_manager->GetSkin() && m_manager->GetSkin()->Read(value, &bytes)) {
        std::string text(bytes.begin(), bytes.end());
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        control->SetAttribute("text", text);
      }
      return;
    }
    control->SetAttribute(name, value);
    // Turning vscrollbar on also applies the VScrollBar default style, setting each of its pairs
    // with a vscrollbar. prefix.
    if (name == "vscrollbar" && ParseBool(value)) {
      if (const std::string* style = m_manager->GetDefault("VScrollBar")) {
        for (const auto& item : ParseAttributeList(*style)) control->SetAttribute("vscrollbar." + item.first, item.second);
      }
    }
  }

  std::unique_ptr<Control> BuildControl(const XmlNode& node, int depth, std::string* error) {
    auto control = CreateControl(node.name);
    if (!control) {
      *error = "unknown control: " + node.name;
      return nullptr;
    }
    // The default style goes first so that the element's own attributes override it.
    if (const std::string* style = m_manager->GetDefault(node.name)) {
      for (const auto& item : ParseAttributeList(*style)) ApplyAttribute(control.get(), item.first, item.second);
    }
    for (const auto& a : node.attributes) ApplyAttribute(control.get(), a.first, a.second);
    Container* container = control->AsContainer();
    for (const auto& child : node.children) {
      // Children of a control that is not a container are skipped, not reported.
      if (!container) break;
      std::unique_ptr<Control> built;
      if (child->name == "Include") {
        const std::string* source = child->Attribute("source");
        if (!source) {
          *error = "Include without source";
          return nullptr;
        }
        // An Include puts the included file's root control in its place, built one depth deeper.
        built = BuildFile(*source, depth + 1, error);
      } else {
        built = BuildControl(*child, depth, error);
      }
      // A failed child drops the whole subtree being built; error already holds the reason.
      if (!built) return nullptr;
      container->Add(std::move(built));
    }
    return control;
  }

  PaintManager* m_manager;
};

}  // namespace

// Names must match exactly and are case-sensitive; anything else is unknown and makes BuildControl
// fail.
std::unique_ptr<Control> CreateControl(const std::string& element) {
  if (element == "Control") return std::make_unique<Control>();
  if (element == "Container") return std::make_unique<Container>();
  if (element == "VerticalLayout") return std::make_unique<VerticalLayout>();
  if (element == "HorizontalLayout") return std::make_unique<HorizontalLayout>();
  if (element == "TabLayout") return std::make_unique<TabLayout>();
  if (element == "Label") return std::make_unique<Label>();
  if (element == "Text") return std::make_unique<Text>();
  if (element == "Button") return std::make_unique<Button>();
  if (element == "Option") return std::make_unique<Option>();
  if (element == "Edit") return std::make_unique<Edit>();
  if (element == "Progress") return std::make_unique<Progress>();
  if (element == "RichEdit") return std::make_unique<RichEdit>();
  return nullptr;
}

std::unique_ptr<Control> BuildLayout(PaintManager* manager, const std::string& file, std::string* error) {
  Builder builder(manager);
  return builder.BuildFile(file, 0, error);
}

}  // namespace ui
}  // namespace lumora
