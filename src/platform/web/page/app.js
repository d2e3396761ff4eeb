// The page of the running engine. Every text from the engine goes in as text (textContent),
// never as HTML.
"use strict";

const state = { csrf: "", kind: "once", selectedEntry: "", selectedMessage: "", planRevision: -1, events: null, plans: null, zones: null };
const $ = (id) => document.getElementById(id);
// Views beyond 今天 and 计划 register here from their own files:
// views[name] = { enter(session), open(), today(t) }, each optional.
const views = {};
const eachView = (hook, arg) => Object.values(views).forEach((v) => v[hook] && v[hook](arg));

function show(el, text, ok) {
  el.textContent = text || "";
  el.classList.toggle("ok", !!ok);
}

async function call(method, path, body) {
  const init = { method, headers: {}, credentials: "same-origin" };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.headers["X-CSRF-Token"] = state.csrf;
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  let data = {};
  try { data = await res.json(); } catch (e) { data = {}; }
  return { status: res.status, data };
}

function fillTable(table, list, selectable, selectedId, onSelect) {
  table.replaceChildren();
  const head = table.createTHead().insertRow();
  for (const c of list.columns) {
    const th = document.createElement("th");
    th.textContent = c;
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (const row of list.rows) {
    const tr = body.insertRow();
    tr.dataset.id = row.id;
    if (row.id === selectedId) tr.classList.add("selected");
    for (const cell of row.cells) tr.insertCell().textContent = cell;
    if (selectable) tr.addEventListener("click", () => onSelect(row.id));
  }
}

function showToday(t) {
  $("now").textContent = "现在: " + t.now;
  $("dayKind").textContent = "今天: " + t.dayKind;
  $("nextPlan").textContent = t.next.due
    ? "下一个计划: " + t.next.start + "  " + t.next.kind + "  " + t.next.name + "  还有 " + t.next.countDown
    : "今天没有待播放的计划";
  $("btnPlay").disabled = !t.player.playEnabled;
  $("btnPause").disabled = !t.player.pauseEnabled;
  $("btnStop").disabled = !t.player.stopEnabled;
  $("remaining").textContent = t.player.stopEnabled
    ? ["剩余 " + t.player.remainingTime, t.player.holdNote].filter((x) => x).join("  ")
    : "";
  if (!t.queue.rows.some((r) => r.id === state.selectedEntry)) state.selectedEntry = "";
  fillTable($("queue"), t.queue, true, state.selectedEntry, (id) => {
    state.selectedEntry = id;
    showToday(t);
  });
  $("stopSelected").disabled = !state.selectedEntry;
  const list = $("messages");
  list.replaceChildren();
  if (!t.messages.some((m) => m.id === state.selectedMessage)) state.selectedMessage = "";
  for (const m of t.messages) {
    const li = document.createElement("li");
    li.textContent = m.first + "  " + m.count + "次  " + m.text;
    li.dataset.id = m.id;
    li.classList.toggle("selected", m.id === state.selectedMessage);
    li.addEventListener("click", () => {
      state.selectedMessage = m.id;
      showToday(t);
    });
    list.appendChild(li);
  }
  if (t.planRevision !== state.planRevision) {
    state.planRevision = t.planRevision;
    loadPlans();
  }
  eachView("today", t);
}

function loadPlans() {
  state.plans.reload();
}

function listen() {
  if (state.events) state.events.close();
  state.events = new EventSource("/api/events");
  state.events.addEventListener("today", (e) => showToday(JSON.parse(e.data)));
}

function enter(session) {
  state.csrf = session.csrf;
  $("who").textContent = session.user + "（" + session.role + "）";
  $("login").hidden = true;
  $("app").hidden = false;
  state.plans.setMay(!!session.mayEditPlans);
  for (const b of document.querySelectorAll(".player button, #stopSelected")) b.hidden = !session.mayPlay;
  eachView("enter", session);
  listen();
  loadPlans();
  loadZones();
}

// On a player of a campus: the row 播放区域 with the known zones; elsewhere it stays hidden.
async function loadZones() {
  const r = await call("GET", "/api/zones");
  state.zones = r.status === 200 && r.data.central ? r.data : null;
  $("planZones").hidden = !state.zones;
  if (!state.zones) return;
  $("zoneBoxes").replaceChildren(...state.zones.names.map(zoneBox));
  showZones({ every: false, names: [state.zones.own] });
}

function zoneBox(name) {
  const label = document.createElement("label");
  const box = document.createElement("input");
  box.type = "checkbox";
  box.value = name;
  label.append(box, " " + name);
  return label;
}

// Ticks the zones of a plan; a zone the list does not know yet gets a box of its own.
function showZones(zones) {
  if (!state.zones) return;
  for (const name of zones.names)
    if (![...document.querySelectorAll("#zoneBoxes input")].some((b) => b.value === name)) $("zoneBoxes").appendChild(zoneBox(name));
  $("allZones").checked = zones.every;
  for (const box of document.querySelectorAll("#zoneBoxes input")) {
    box.checked = zones.names.includes(box.value);
    box.disabled = zones.every;
  }
}

function chosenZones() {
  if ($("allZones").checked) return { every: true, names: [] };
  return { every: false, names: [...document.querySelectorAll("#zoneBoxes input:checked")].map((b) => b.value) };
}

function leave() {
  if (state.events) state.events.close();
  state.events = null;
  state.csrf = "";
  $("app").hidden = true;
  $("login").hidden = false;
  $("loginPassword").value = "";
}

function showKindFields() {
  for (const el of document.querySelectorAll("[data-for]")) {
    const f = el.dataset.for;
    el.hidden = !(f === state.kind || (f === "recurring" && state.kind !== "once"));
  }
}

// The editor filled from a plan's typed values (for 修改).
function fillPlanForm(v) {
  $("planName").value = v.name;
  $("playDate").value = v.playDate;
  for (const box of document.querySelectorAll("#weekdays input")) box.checked = v.weekdays.includes(Number(box.value));
  $("monthDay").value = v.monthDay || "";
  $("begin").value = v.begin;
  $("end").value = v.end;
  $("music").value = v.music;
  $("limited").checked = !v.unlimited;
  $("limitBegin").value = v.limitBegin;
  $("limitEnd").value = v.limitEnd;
  $("schedule").value = v.schedule;
  if (v.zones) showZones(v.zones);
}

// Opens the plan of the list and id in the editor, as 修改 on its row does (from 计划预览).
async function editPlan(kind, id) {
  document.querySelector("button[data-view=plans]").click();
  document.querySelector(".kind[data-kind=" + kind + "]").click();
  await state.plans.reload();
  state.plans.select(id);
  state.plans.modify(id);
}

function planFromForm() {
  const weekdays = [...document.querySelectorAll("#weekdays input:checked")].map((i) => Number(i.value));
  const zones = state.zones ? { zones: chosenZones() } : {};
  return {
    ...zones,
    kind: state.kind,
    name: $("planName").value,
    playDate: $("playDate").value,
    weekdays,
    monthDay: Number($("monthDay").value),
    begin: $("begin").value,
    end: $("end").value,
    music: $("music").value,
    unlimited: !$("limited").checked,
    limitBegin: $("limitBegin").value,
    limitEnd: $("limitEnd").value,
    schedule: $("schedule").value,
  };
}

function setup() {
  ["一", "二", "三", "四", "五", "六", "日"].forEach((d, i) => {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.value = String(i + 1);
    label.append(box, "周" + d);
    $("weekdays").appendChild(label);
  });
  $("loginForm").addEventListener("submit", async (e) => {
    e.preventDefault();
    const r = await call("POST", "/api/login", { name: $("loginName").value, password: $("loginPassword").value });
    $("loginPassword").value = "";
    if (r.status === 200) { show($("loginMsg"), ""); enter(r.data); } else show($("loginMsg"), r.data.error);
  });
  $("logout").addEventListener("click", async () => {
    await call("POST", "/api/logout", {});
    leave();
  });
  for (const b of document.querySelectorAll(".tab")) {
    b.addEventListener("click", () => {
      for (const o of document.querySelectorAll(".tab")) o.classList.toggle("active", o === b);
      for (const v of document.querySelectorAll(".view")) v.hidden = v.id !== "view-" + b.dataset.view;
      const view = views[b.dataset.view];
      if (view && view.open) view.open();
    });
  }
  for (const b of document.querySelectorAll(".kind")) {
    b.addEventListener("click", () => {
      state.kind = b.dataset.kind;
      state.plans.addMode();
      for (const o of document.querySelectorAll(".kind")) o.classList.toggle("active", o === b);
      showKindFields();
      loadPlans();
    });
  }
  for (const b of document.querySelectorAll(".player button")) {
    b.addEventListener("click", async () => {
      const r = await call("POST", "/api/player", { action: b.dataset.action });
      show($("todayMsg"), r.status === 200 ? "" : r.data.error);
    });
  }
  $("allZones").addEventListener("change", () => {
    for (const box of document.querySelectorAll("#zoneBoxes input")) box.disabled = $("allZones").checked;
  });
  $("stopSelected").addEventListener("click", async () => {
    const r = await call("POST", "/api/queue/stop", { entryId: state.selectedEntry });
    show($("todayMsg"), r.status === 200 ? "" : r.data.error);
  });
  state.plans = rowEditor({
    table: $("plans"), form: $("planForm"), title: $("planFormTitle"),
    submit: $("planForm").querySelector("button[type=submit]"), msg: $("planMsg"),
    bar: $("planCommands"), base: "/api/plans", addPath: "/api/plans", extra: () => ({ kind: state.kind }),
    load: () => "/api/plans?kind=" + state.kind,
    values: async (id) => {
      const r = await call("GET", "/api/plan?kind=" + state.kind + "&id=" + encodeURIComponent(id));
      return r.status === 200 ? r.data.plan : null;
    },
    fill: fillPlanForm,
    collect: planFromForm,
    reset: () => state.zones && showZones({ every: false, names: [state.zones.own] }),
    what: () => document.querySelector(".kind.active").textContent,
  });
  showKindFields();
  call("GET", "/api/session").then((r) => (r.status === 200 ? enter(r.data) : leave()));
}

document.addEventListener("DOMContentLoaded", setup);
