#pragma once

class QComboBox;
class QWidget;

// Texts that show whole whatever the font and the language: a cap on a label's or button's width
// stays where its text fits and gives way where it does not; a drop-down list is as wide as its
// longest item, and each item's tooltip shows it whole.
class TextFit {
public:
    // Every label and text button below `root`.
    static void widenCaps(QWidget* root);
    // One of them, after its text changed.
    static void widenCap(QWidget* widget);
    // Call again whenever the items change.
    static void fitDropDown(QComboBox* box);
};
