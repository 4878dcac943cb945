// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NetworkWatch.h"

#include <algorithm>

// Windows tells of changes through IP Helper's NotifyRouteChange2,
// NotifyUnicastIpAddressChange and NotifyIpInterfaceChange, which this
// build does not listen to yet: a report here stands as it was made, and
// changed() never comes.

NetworkWatch::NetworkWatch(QObject *parent)
    : QObject(parent)
{ }

NetworkWatch::~NetworkWatch()
{
    stop();
}

void NetworkWatch::setSettling(std::chrono::milliseconds quiet, std::chrono::milliseconds longest)
{
    m_settling = { quiet, std::max(quiet, longest) };
}

void NetworkWatch::start(const ReportFacts &)
{
    stop();
}

void NetworkWatch::stop()
{
    ++m_generation;
}
