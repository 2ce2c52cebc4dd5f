/*
 * Runs the quick-settings menu from constant tables that tie each setting to its options, pictures
 * and texts. The constructor works out the icons from the stored values, onAdd shows the bar, and
 * a tap or key selection goes through openCategoryOf, which opens either a submenu or a refusal
 * dialog. A chosen option comes back to onOptionChosen, which checks it, stores it and redraws the
 * icon. m_openCategory links these steps: it names the category whose submenu exists and is
 * kNoCategory when there is none. The submenu and the dialog are owned here and replaced through
 * removeSubMenu and showDialog.
 */
#include "MainMenuState.h"

#include <new>

#include "SetupState.h"
#include "StateManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "ui/DialogBox.h"
#include "ui/UI_Manager.h"

namespace {
using Option = MainMenuState::Option;
using Category = MainMenuState::Category;

constexpr int kNotAvailableTitle = 132;
constexpr int kUnavailableBody = 160;
constexpr UINT kInfoIcon = 133;
constexpr uint32_t kSportsScene = 4;
constexpr uint32_t kAutoFlash = 2;
constexpr uint32_t kLightOff = 0;

constexpr Option kPhotoScenes[] = {{0, {51, 69, 172}, 106}, {1, {52, 70, 175}, 110}, {2, {53, 71, 174}, 108},
                                   {3, {54, 72, 177}, 112}, {4, {55, 73, 176}, 111}, {5, {56, 74, 173}, 107}};
constexpr Option kPhotoFocus[] = {
    {0, {61, 79, 169}, 102}, {1, {62, 80, 166}, 99}, {2, {63, 81, 168}, 101}, {3, {64, 82, 167}, 100}};
constexpr Option kPhotoLight[] = {{0, {60, 78, 170}, 104}, {1, {59, 77, 171}, 105}, {2, {238, 239, 237}, 103}};
constexpr Option kPhotoShootMode[] = {{0, {57, 75, 182}, 117}, {1, {179, 180, 178}, 116}};
constexpr Option kVideoScene[] = {{0, {65, 83, 189}, 106}, {1, {66, 84, 190}, 109}};
constexpr Option kVideoFocus[] = {{0, {62, 80, 166}, 99}, {1, {63, 81, 168}, 101}, {2, {64, 82, 167}, 100}};
constexpr Option kVideoLight[] = {{0, {60, 78, 170}, 104}, {1, {59, 77, 171}, 105}};
constexpr Option kVideoShootMode[] = {{0, {67, 85, 191}, 117}, {1, {68, 86, 192}, 115}};

// Takes the size from the array type, so a row added to a table is counted without further edits.
template <size_t N>
constexpr int count(const Option (&)[N]) {
  return static_cast<int>(N);
}

// The order here must match categoryIndex, because showIconFor uses one index both for this table
// and for the position in the icon bar.
constexpr Category kPhotoCategories[MainMenuState::kCategories] = {
    {PROPERTY_PHOTO_SCENES, 97, {52, 70, 175}, kPhotoScenes, count(kPhotoScenes)},
    {PROPERTY_PHOTO_FOCUS, 95, {61, 79, 169}, kPhotoFocus, count(kPhotoFocus)},
    {PROPERTY_PHOTO_LIGHT, 96, {59, 77, 171}, kPhotoLight, count(kPhotoLight)},
    {PROPERTY_PHOTO_SHOOT_MODE, 98, {57, 75, 182}, kPhotoShootMode, count(kPhotoShootMode)}};
constexpr Category kVideoCategories[MainMenuState::kCategories] = {
    {PROPERTY_VIDEO_SCENE, 97, {65, 83, 189}, kVideoScene, count(kVideoScene)},
    {PROPERTY_VIDEO_FOCUS, 95, {63, 81, 168}, kVideoFocus, count(kVideoFocus)},
    {PROPERTY_VIDEO_LIGHT, 96, {59, 77, 171}, kVideoLight, count(kVideoLight)},
    {PROPERTY_VIDEO_SHOOT_MODE, 98, {67, 85, 191}, kVideoShootMode, count(kVideoShootMode)}};

// Gives 0 when there are no settings, and 0 is also an option value in every table, so callers
// then see that option as current.
uint32_t readSetting(uint32_t id) {
  uint32_t value = 0;
  if (Settings* settings = Settings_Instance()) settings->getValue(id, &value, PropertyScope::Session);
  return value;
}

// Writes the session value too, because readSetting reads only that one and must see the change at
// once.
void storeSetting(uint32_t id, uint32_t value) {
  if (Settings* settings = Settings_Instance()) settings->setValue(id, value, PropertyScope::SessionAndPersistent);
}

// Finds the row by its value, not its position, and returns -1 when no row has it.
int optionIndex(const Category& category, uint32_t value) {
  for (int i = 0; i < category.optionCount; ++i)
    if (category.options[i].value == value) return i;
  return -1;
}

// All four edges count as inside, so with left 0 and right 100 both x = 0 and x = 100 hit.
bool inside(const RECT& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}
}  // namespace

const Category* MainMenuState::categoriesFor(uint32_t mode) {
  return mode == 1 ? kVideoCategories : kPhotoCategories;
}

int MainMenuState::categoryIndex(uint32_t property) {
  switch (property) {
    case PROPERTY_PHOTO_SCENES:
    case PROPERTY_VIDEO_SCENE:
      return 0;
    case PROPERTY_PHOTO_FOCUS:
    case PROPERTY_VIDEO_FOCUS:
      return 1;
    case PROPERTY_PHOTO_LIGHT:
    case PROPERTY_VIDEO_LIGHT:
      return 2;
    case PROPERTY_PHOTO_SHOOT_MODE:
    case PROPERTY_VIDEO_SHOOT_MODE:
      return 3;
    default:
      return -1;
  }
}

MainMenuState::MainMenuState() {
  // Any stored mode other than 1 becomes 0, so m_mode + 1 in onKeyUp can only be 1 or 2.
  m_mode = readSetting(PROPERTY_MODE) == 1 ? 1 : 0;
  const Category* categories = categoriesFor(m_mode);
  for (int i = 0; i < kCategories; ++i) {
    const Category& category = categories[i];
    const int current = optionIndex(category, readSetting(category.property));
    // A stored photo scene of 4 finds the row with pictures 55, 73 and 176; a stored 9 finds none
    // and takes the category's own 52, 70 and 175.
    const UINT* pictures = current >= 0 ? category.options[current].pictures : category.pictures;
    m_items[i] = IconBarItemSpec{static_cast<int>(category.property), pictures[0], pictures[1], pictures[2]};
  }
}

MainMenuState::~MainMenuState() {
  delete m_subMenu;
  delete m_dialog;
  delete m_iconBar;
}

uint32_t MainMenuState::lastAccessProperty() const {
  return m_mode == 1 ? PROPERTY_VIDEO_MENU_LAST_ACCESS : PROPERTY_PHOTO_MENU_LAST_ACCESS;
}

const Category* MainMenuState::categoryOf(int property) const {
  // Only the four categories of this mode; any other id (a damaged stored value among them) has none.
  const Category* categories = categoriesFor(m_mode);
  for (int i = 0; i < kCategories; ++i)
    if (static_cast<int>(categories[i].property) == property) return &categories[i];
  return nullptr;
}

void MainMenuState::onAdd() {
  m_iconBar = new (std::nothrow) IconBar(this);
  if (m_iconBar) {
    m_iconBar->setItems(m_items, kCategories, IconBar::MODE_MENU);
    m_iconBar->setAcceptingInput(true);
    if (UI_Manager* ui = UI_Manager::instance()) {
      ui->invalidate(m_iconBar->rect());
      ui->addWidget(m_iconBar);
    }
  }
  const uint32_t last = readSetting(lastAccessProperty());
  // A stored 0 means no category to reopen. m_openedByKey is still 0 here, so the submenu opens
  // without keyboard focus.
  if (last != 0 && categoryOf(static_cast<int>(last))) openCategoryOf(static_cast<int>(last));
}

void MainMenuState::onFocus() {
  Log(__FILE__, __LINE__, 1, "MainMenuState got focus!");
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 7);
  if (UI_Manager* ui = UI_Manager::instance()) {
    // Adds the widgets again when focus returns from another state. The submenu may already exist
    // at the first focus if onAdd reopened a category.
    if (m_iconBar) ui->addWidget(m_iconBar);
    if (m_subMenu) ui->addWidget(m_subMenu);
  }
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void MainMenuState::onBlur() {
  Log(__FILE__, __LINE__, 1, "MainMenuState lost focus");
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void MainMenuState::onRemove() {
  if (UI_Manager* ui = UI_Manager::instance()) {
    if (m_iconBar) ui->removeWidget(m_iconBar);
    if (m_subMenu) ui->removeWidget(m_subMenu);
    if (m_dialog) ui->removeWidget(m_dialog);
    ui->invalidateAll();
  }
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void MainMenuState::removeSubMenu() {
  if (!m_subMenu) return;
  if (UI_Manager* ui = UI_Manager::instance()) {
    ui->removeWidget(m_subMenu);
    // The rectangle is read while the submenu still exists; the area has to be repainted after it
    // is gone.
    ui->invalidate(m_subMenu->rect());
  }
  delete m_subMenu;
  m_subMenu = nullptr;
  m_openCategory = kNoCategory;
}

void MainMenuState::removeDialog() {
  if (!m_dialog) return;
  if (UI_Manager* ui = UI_Manager::instance()) ui->removeWidget(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
}

// Takes ownership of the dialog and drops the previous one, so at most one exists. A null from a
// failed allocation just leaves no dialog.
void MainMenuState::showDialog(DialogBox* dialog) {
  removeDialog();
  m_dialog = dialog;
  if (!m_dialog) return;
  if (UI_Manager* ui = UI_Manager::instance()) {
    ui->addWidget(m_dialog);
    if (m_iconBar) ui->invalidate(m_iconBar->rect());
  }
}

// Focus and light are refused in both modes while the source camera setting is 1. The photo shoot
// mode is refused while a capture request is present; the video shoot mode is not.
bool MainMenuState::isRefused(int property) const {
  const bool focusOrLight = property == PROPERTY_PHOTO_FOCUS || property == PROPERTY_VIDEO_FOCUS ||
                            property == PROPERTY_PHOTO_LIGHT || property == PROPERTY_VIDEO_LIGHT;
  if (focusOrLight && readSetting(PROPERTY_SOURCE_CAMERA) == 1) return true;
  StateManager* states = StateManager::GetInstance();
  return property == PROPERTY_PHOTO_SHOOT_MODE && states && states->getCaptureRequest();
}

void MainMenuState::onItemTapped(int itemId) {
  m_openedByKey = 0;
  openCategoryOf(itemId);
}

void MainMenuState::onItemSelected(int itemId, UINT byKey) {
  // Set before the call because openCategoryOf reads it to decide where the keyboard focus goes.
  m_openedByKey = byKey != 0 ? 1 : 0;
  openCategoryOf(itemId);
}

void MainMenuState::openCategoryOf(int property) {
  // Closing the old submenu also resets m_openCategory, so after an unknown id or a refusal no
  // category counts as open and onOptionChosen would ignore a choice.
  removeSubMenu();
  removeDialog();
  const Category* category = categoryOf(property);
  if (!category) return;
  // Stored before the refusal check, so a refused category is also the one reopened next time, and
  // its dialog appears again if it is still refused.
  if (Settings* settings = Settings_Instance())
    settings->setValue(lastAccessProperty(), static_cast<uint32_t>(property), PropertyScope::SessionAndPersistent);
  if (m_iconBar) {
    m_iconBar->setCurrentItem(property);
    if (m_openedByKey) m_iconBar->clearFocus();
  }
  if (isRefused(property)) {
    showDialog(new (std::nothrow) InfoDialog(kNotAvailableTitle, kUnavailableBody, false, kInfoIcon, this));
    return;
  }
  SubMenuItemSpec items[kMaxOptions];
  // Keeps the copy within the fixed array; the longest table has 6 options against room for 9.
  const int n = category->optionCount < kMaxOptions ? category->optionCount : kMaxOptions;
  for (int i = 0; i < n; ++i) {
    const Option& option = category->options[i];
    items[i] = SubMenuItemSpec{static_cast<int>(option.value),
                               option.pictures[0],
                               option.pictures[1],
                               option.pictures[2],
                               category->title,
                               option.text};
  }
  m_subMenu = new (std::nothrow) SubMenu(this);
  if (!m_subMenu) return;
  m_subMenu->setItems(items, static_cast<size_t>(n), SubMenu::LAYOUT_PANEL, false);
  m_subMenu->setCurrentItem(static_cast<int>(readSetting(category->property)));
  m_openCategory = property;
  if (m_openedByKey) m_subMenu->showKeyboardFocus();
  if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(m_subMenu);
}

void MainMenuState::showIconFor(int index, uint32_t value) {
  // Does nothing for -1, which categoryIndex returns for a property outside the menu.
  if (!m_iconBar || index < 0 || index >= kCategories) return;
  const Category& category = categoriesFor(m_mode)[index];
  const int option = optionIndex(category, value);
  const UINT* pictures = option >= 0 ? category.options[option].pictures : category.pictures;
  m_iconBar->replacePictures(static_cast<size_t>(index), pictures[0], pictures[1], pictures[2]);
}

void MainMenuState::onOptionChosen(int itemId) {
  const Category* category = categoryOf(m_openCategory);
  if (!category) return;
  const uint32_t value = static_cast<uint32_t>(itemId);
  const int property = m_openCategory;
  // Auto flash and the sports scene exclude each other. Choosing the flash while the scene is 4 is
  // turned down, and the submenu's mark goes back to the stored light value.
  if (property == PROPERTY_PHOTO_LIGHT && value == kAutoFlash && readSetting(PROPERTY_PHOTO_SCENES) == kSportsScene) {
    if (m_subMenu) m_subMenu->setCurrentItem(static_cast<int>(readSetting(PROPERTY_PHOTO_LIGHT)));
    showDialog(new (std::nothrow) OkDialog(kNotAvailableTitle, kUnavailableBody, kInfoIcon, this));
    return;
  }
  // The other way round the scene wins: with light at 2, choosing scene 4 first stores light 0 and
  // updates its icon, then goes on to store the scene.
  if (property == PROPERTY_PHOTO_SCENES && value == kSportsScene && readSetting(PROPERTY_PHOTO_LIGHT) == kAutoFlash) {
    storeSetting(PROPERTY_PHOTO_LIGHT, kLightOff);
    showIconFor(categoryIndex(PROPERTY_PHOTO_LIGHT), kLightOff);
  }
  // Only a value of the category's own options is stored.
  if (optionIndex(*category, value) < 0) return;
  storeSetting(static_cast<uint32_t>(property), value);
  showIconFor(categoryIndex(static_cast<uint32_t>(property)), value);
  // The submenu stays in place but stops taking input, which passes back to the icon bar.
  if (m_subMenu) m_subMenu->setAcceptingInput(false);
  if (m_iconBar) {
    m_iconBar->setAcceptingInput(true);
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(m_iconBar->rect());
  }
  m_openedByKey = 0;
  if (property == PROPERTY_PHOTO_SCENES || property == PROPERTY_VIDEO_SCENE) {
    // After a scene change the focus icon is drawn again from the stored focus value of the
    // current mode.
    const uint32_t focus = m_mode == 1 ? PROPERTY_VIDEO_FOCUS : PROPERTY_PHOTO_FOCUS;
    showIconFor(categoryIndex(focus), readSetting(focus));
  }
}

void MainMenuState::onSubMenuClosed() {
  if (m_iconBar) {
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(m_iconBar->rect());
    m_iconBar->setAcceptingInput(true);
    // Brings the bar's current item back to the open category before the focus is placed on it.
    if (m_openCategory != kNoCategory && m_iconBar->currentItem() != m_openCategory)
      m_iconBar->setCurrentItem(m_openCategory);
    m_iconBar->setFocusById(m_iconBar->currentItem());
  }
  m_openedByKey = 0;
}

void MainMenuState::onDialogResult(UINT, int, int) {
  removeDialog();
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

UINT MainMenuState::onKeyUp(UINT key) {
  StateManager* states = StateManager::GetInstance();
  switch (key) {
    case 0xC1:
    case 0xC3:
    case 0xC5:
      if (states) states->PopState();
      return 1;
    case 0xC2:
      // The full settings screen, on the page of the capture mode (1 photo, 2 video).
      if (states)
        if (SetupState* setup = new (std::nothrow) SetupState(m_mode + 1)) states->ReplaceState(this, setup);
      return 1;
    default:
      return 0;
  }
}

UINT MainMenuState::onKeyDown(UINT key) {
  return key == 0xC2 || key == 0xC3 ? 1 : 0;
}

UINT MainMenuState::onTouchDown(int x, int y) {
  // Touches on the menu's own widgets return 0 and leave the menu open; one anywhere else closes
  // it. Null entries are widgets not shown now.
  const Widget* widgets[] = {m_iconBar, m_subMenu, m_dialog};
  for (const Widget* widget : widgets)
    if (widget && inside(widget->rect(), x, y)) return 0;
  if (StateManager* states = StateManager::GetInstance()) states->PopState();
  return 1;
}
