#pragma once
// Published properties by index and by name, and their text forms.

#include "framework/Object.h"

#include <QString>

namespace velmo {

int GetPropCount(const VObject* instance);
// Index of the first property whose name equals `name` after ASCII
// upper-casing of both; -1 when none.
int GetPropIndex(const VObject* instance, const QString& name);
QString GetPropName(const VObject* instance, int index);
QString GetPropString(VObject* instance, int index);
QString GetPropStringByName(VObject* instance, const QString& name);
void SetPropString(VObject* instance, int index, const QString& text);
bool SetPropStringByName(VObject* instance, const QString& name, const QString& text);

// The text form of a property value; "Err Value" / "Err Ord Value" when the
// value cannot be read.
QString FillWithData(VObject* instance, const PropertyInfo& property);
// Sets a property from its text form. Never raises: a failure shows
// "Error filling property <name> by string <text>" and leaves the property
// unchanged.
void SetPropByString(VObject* instance, const PropertyInfo& property, const QString& text);

// The text of a value of the given property (no instance involved).
QString PropValueToText(const PropertyInfo& property, const PropValue& value);

// Method values never travel as text: the form only says whether a method is
// assigned ("1;0") or not ("0;0"); it is not an address.
QString MethodToString(const MethodValue& method);

}  // namespace velmo
