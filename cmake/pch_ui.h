#pragma once
#include "pch_core.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
