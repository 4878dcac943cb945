// SPDX-FileCopyrightText: 2026 The Varnoket developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program opens this page as /?qq=<name><version>; show it as plain text only.
const qq = new URLSearchParams(location.search).get("qq");
if (qq) {
    document.getElementById("product").textContent = qq;
    document.getElementById("version").hidden = false;
}
