// The page of boardctl serve: live plots of the readings, the settings and
// the changes, over the server's JSON API with the token kept for the
// session. No code from elsewhere: the plots are drawn here.
"use strict";

const TOKEN_KEY = "boardctl-token";
const WINDOW = 120; // samples a plot keeps
const COLOURS = ["#1f6feb", "#d1242f", "#1a7f37", "#9a6700", "#8250df", "#bf3989", "#0a7ea4", "#57606a"];
const KINDS = [
  { unit: "\u00B0C", title: "Temperatures" },
  { unit: "rpm", title: "Fans" },
  { unit: "mV", title: "Voltages" },
  { unit: "W", title: "Power" },
];

const state = { token: null, access: null, plots: new Map(), series: new Map(), stream: null, items: [] };

function $(id) { return document.getElementById(id); }

function element(tag, props, children) {
  const node = document.createElement(tag);
  Object.assign(node, props || {});
  for (const child of children || []) node.append(child);
  return node;
}

async function api(path, options) {
  const init = Object.assign({ headers: {} }, options || {});
  init.headers.Authorization = "Bearer " + state.token;
  init.credentials = "omit";
  if (init.body !== undefined) init.headers["Content-Type"] = "application/json";
  const response = await fetch(path, init);
  let body = null;
  try { body = await response.json(); } catch (e) { body = null; }
  return { status: response.status, body: body };
}

function errorText(reply) {
  return reply.body && reply.body.error ? reply.body.error.message : "HTTP " + reply.status;
}

// --- token -----------------------------------------------------------------

async function connect(token) {
  state.token = token;
  const reply = await api("/api/session");
  if (reply.status !== 200) {
    sessionStorage.removeItem(TOKEN_KEY);
    state.token = null;
    $("login-error").textContent = "Refused: " + errorText(reply);
    $("status").textContent = "not connected";
    showLogin(true);
    return false;
  }
  sessionStorage.setItem(TOKEN_KEY, token);
  state.access = reply.body.access;
  $("login-error").textContent = "";
  $("status").textContent = "connected (" + state.access + ")";
  showLogin(false);
  await loadItems();
  await loadChanges();
  startStream();
  return true;
}

function showLogin(shown) {
  $("login").hidden = !shown;
  for (const id of ["readings", "settings", "changes"]) $(id).hidden = shown;
  $("forget").hidden = shown;
}

// --- plots -----------------------------------------------------------------

function plotFor(unit) {
  let plot = state.plots.get(unit);
  if (plot) return plot;
  const kind = KINDS.find((k) => k.unit === unit);
  const canvas = element("canvas", { width: 640, height: 360 });
  const legend = element("ul", { className: "legend" });
  const box = element("div", { className: "plot" },
    [element("h3", { textContent: (kind ? kind.title : "Readings") + " (" + unit + ")" }), canvas, legend]);
  box.dataset.unit = unit;
  const order = KINDS.findIndex((k) => k.unit === unit);
  box.dataset.order = order < 0 ? 99 : order;
  const plots = $("plots");
  const after = [...plots.children].find((c) => Number(c.dataset.order) > Number(box.dataset.order));
  plots.insertBefore(box, after || null);
  plot = { unit: unit, canvas: canvas, legend: legend, ids: [] };
  state.plots.set(unit, plot);
  return plot;
}

function addSample(sample) {
  for (const item of sample.items) {
    const value = item.get && item.get.value;
    if (!value || typeof value.number !== "number" || !value.unit) continue;
    let series = state.series.get(item.id);
    if (!series) {
      const plot = plotFor(value.unit);
      series = { id: item.id, name: item.name || item.id, unit: value.unit, values: [], colour: COLOURS[plot.ids.length % COLOURS.length] };
      plot.ids.push(item.id);
      state.series.set(item.id, series);
    }
    series.values.push(value.number);
    if (series.values.length > WINDOW) series.values.shift();
  }
  for (const plot of state.plots.values()) drawPlot(plot);
  $("status").textContent = "connected (" + state.access + "), sample " + sample.sample + " at " + sample.time;
}

function niceRange(lo, hi) {
  if (lo === hi) { lo -= 1; hi += 1; }
  const pad = (hi - lo) * 0.08;
  return [lo - pad, hi + pad];
}

function format(value) {
  if (Number.isInteger(value)) return String(value);
  const magnitude = Math.abs(value);
  return magnitude >= 100 ? value.toFixed(0) : magnitude >= 10 ? value.toFixed(1) : value.toFixed(2);
}

function drawPlot(plot) {
  const canvas = plot.canvas;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(200, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(100, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  const w = width / ratio, h = height / ratio;
  g.clearRect(0, 0, w, h);
  const series = plot.ids.map((id) => state.series.get(id));
  let lo = Infinity, hi = -Infinity;
  for (const s of series) for (const v of s.values) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  if (!isFinite(lo)) return;
  [lo, hi] = niceRange(lo, hi);
  const left = 52, right = 8, top = 8, bottom = 18;
  const x = (i) => left + (w - left - right) * (i / (WINDOW - 1));
  const y = (v) => top + (h - top - bottom) * (1 - (v - lo) / (hi - lo));
  g.font = "11px system-ui, sans-serif";
  g.fillStyle = "#5b6575";
  g.strokeStyle = "#e3e7ec";
  g.lineWidth = 1;
  for (let t = 0; t <= 4; ++t) {
    const v = lo + (hi - lo) * (t / 4);
    const py = Math.round(y(v)) + 0.5;
    g.beginPath(); g.moveTo(left, py); g.lineTo(w - right, py); g.stroke();
    g.fillText(format(v), 4, py + 4);
  }
  g.fillText(WINDOW + " samples", left, h - 4);
  g.lineWidth = 2;
  for (const s of series) {
    g.strokeStyle = s.colour;
    g.beginPath();
    const offset = WINDOW - s.values.length;
    s.values.forEach((v, i) => { if (i === 0) g.moveTo(x(offset + i), y(v)); else g.lineTo(x(offset + i), y(v)); });
    g.stroke();
  }
  plot.legend.replaceChildren(...series.map((s) => {
    const last = s.values[s.values.length - 1];
    const min = Math.min(...s.values), max = Math.max(...s.values);
    const swatch = element("span", { className: "swatch" });
    swatch.style.background = s.colour;
    return element("li", {}, [swatch, element("span", { className: "name", textContent: s.name }),
      element("span", { className: "last", textContent: format(last) + " " + s.unit }),
      element("span", { className: "range", textContent: "min " + format(min) + " max " + format(max) })]);
  }));
}

// --- stream ----------------------------------------------------------------

async function startStream() {
  if (state.stream) state.stream.abort();
  const controller = new AbortController();
  state.stream = controller;
  try {
    const response = await fetch("/api/stream", { headers: { Authorization: "Bearer " + state.token }, credentials: "omit", signal: controller.signal });
    if (response.status !== 200) { $("status").textContent = "stream refused: HTTP " + response.status; return; }
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let end;
      while ((end = buffer.indexOf("\n\n")) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const data = block.split("\n").filter((l) => l.startsWith("data: ")).map((l) => l.slice(6)).join("\n");
        if (data) addSample(JSON.parse(data));
      }
    }
    $("status").textContent = "the stream ended";
  } catch (error) {
    if (!controller.signal.aborted) $("status").textContent = "stream failed: " + error.message;
  }
}

// --- settings --------------------------------------------------------------

function editor(item) {
  const locked = item.flags.includes("locked") || state.access !== "read-write";
  let input;
  if (item.kind === "options") {
    input = element("select", {});
    item.options.forEach((option, index) => {
      if (option !== null) input.append(element("option", { value: option, textContent: option }));
    });
  } else if (item.kind === "switch") {
    input = element("select", {}, [element("option", { value: "off", textContent: "off" }), element("option", { value: "on", textContent: "on" })]);
  } else {
    input = element("input", { type: "text", size: 10, placeholder: item.unit ? "value " + item.unit : "value" });
  }
  const current = item.get && item.get.value;
  if (current) input.value = item.kind === "options" ? current.option || "" : item.kind === "switch" ? (current.on ? "on" : "off") : String(current.number ?? current.raw);
  input.disabled = locked;
  input.setAttribute("aria-label", "value of " + (item.name || item.id));
  const button = element("button", { type: "button", textContent: "Set", disabled: locked });
  button.dataset.item = item.id;
  button.addEventListener("click", () => setItem(item, input.value));
  return element("td", { className: "set" }, [input, " ", button]);
}

function valueText(item) {
  const get = item.get || {};
  return get.value ? get.value.text : get.result_name || "";
}

async function loadItems() {
  const reply = await api("/api/items");
  if (reply.status !== 200) { $("set-verdict").textContent = errorText(reply); return; }
  state.items = reply.body.items.filter((item) => !item.flags.includes("monitor"));
  const rows = state.items.map((item) => {
    const row = element("tr", {}, [
      element("td", { textContent: item.name || item.id, title: item.qualifiedName + " " + item.id }),
      element("td", { className: "value", textContent: valueText(item) }),
      editor(item),
    ]);
    row.dataset.item = item.id;
    return row;
  });
  $("settings-table").tBodies[0].replaceChildren(...rows);
}

async function setItem(item, value) {
  const verdict = $("set-verdict");
  verdict.className = "verdict";
  verdict.textContent = "setting " + (item.name || item.id) + " …";
  const reply = await api("/api/items/" + encodeURIComponent(item.id), { method: "POST", body: JSON.stringify({ value: value, store: true }) });
  const set = reply.body && reply.body.set;
  if (set && set.readback) {
    verdict.textContent = (item.name || item.id) + ": " + set.readback.outcome + ": " + set.readback.text;
    verdict.className = "verdict " + (reply.status === 200 ? "good" : "bad");
  } else {
    verdict.textContent = (item.name || item.id) + ": " + errorText(reply);
    verdict.className = "verdict bad";
  }
  await refreshItem(item);
  await loadChanges();
}

async function refreshItem(item) {
  const reply = await api("/api/items/" + encodeURIComponent(item.id));
  const row = [...$("settings-table").tBodies[0].rows].find((r) => r.dataset.item === item.id);
  if (row && reply.status === 200) row.querySelector(".value").textContent = valueText(reply.body);
}

// --- changes ---------------------------------------------------------------

async function loadChanges() {
  const reply = await api("/api/changes");
  const body = $("changes-table").tBodies[0];
  const restore = $("restore");
  if (reply.status !== 200) {
    body.replaceChildren();
    $("changes-note").textContent = errorText(reply);
    restore.disabled = true;
    return;
  }
  body.replaceChildren(...reply.body.changes.map((change) => element("tr", {}, [
    element("td", { textContent: change.name || change.id }),
    element("td", { textContent: change.original ? change.original.text : "" }),
    element("td", { textContent: change.now ? (change.now.value ? change.now.value.text : change.now.result_name) : "(not registered)" }),
  ])));
  $("changes-note").textContent = reply.body.changes.length === 0 ? "No item differs from its original." : "";
  restore.disabled = reply.body.changes.length === 0 || state.access !== "read-write";
}

async function restoreAll() {
  const reply = await api("/api/restore", { method: "POST", body: "{}" });
  $("changes-note").textContent = reply.status === 200 ? "Restored." : errorText(reply);
  await loadItems();
  await loadChanges();
}

// --- start -----------------------------------------------------------------

window.addEventListener("DOMContentLoaded", () => {
  $("token-form").addEventListener("submit", (event) => {
    event.preventDefault();
    connect($("token").value.trim());
    $("token").value = "";
  });
  $("forget").addEventListener("click", () => {
    sessionStorage.removeItem(TOKEN_KEY);
    if (state.stream) state.stream.abort();
    state.token = null;
    $("status").textContent = "not connected";
    showLogin(true);
  });
  $("restore").addEventListener("click", restoreAll);
  window.addEventListener("resize", () => { for (const plot of state.plots.values()) drawPlot(plot); });
  const kept = sessionStorage.getItem(TOKEN_KEY);
  if (kept) connect(kept); else showLogin(true);
});
