#pragma once
#include "pch_core.h"

#include <QWidget>
#include <QScreen>
#include <QGuiApplication>
#include <QApplication>
