// The operator's controls on 今天 (dismiss a message, 试听, the volume) and the pages 运行日志,
// 系统设置, 用户, 审计 and 修改密码. Uses app.js's helpers; engine text goes in as text only.
"use strict";

const admin = {
  session: null, logPage: 0, auditPage: 0, planRevision: -1, logRevision: -1, selectedUser: null, volumeBusy: false,
};
const roleNames = ["查看", "操作", "管理"];
const slotCaptions = [
  "定时关机1  (24小时制):", "定时关机2  (24小时制):", "定时关机3  (24小时制):",
  "定时重启1  (24小时制):", "定时重启2  (24小时制):", "定时重启3  (24小时制):",
];

function isOpen(name) {
  return !$("view-" + name).hidden;
}

function pager(box, page, more, go) {
  box.replaceChildren();
  const prev = document.createElement("button");
  prev.type = "button";
  prev.textContent = "上一页";
  prev.disabled = page === 0;
  prev.addEventListener("click", () => go(page - 1));
  const at = document.createElement("span");
  at.textContent = "第 " + (page + 1) + " 页";
  const next = document.createElement("button");
  next.type = "button";
  next.textContent = "下一页";
  next.disabled = !more;
  next.addEventListener("click", () => go(page + 1));
  box.append(prev, at, next);
}

// ---- 今天 ----

async function loadAuditionPlans() {
  const r = await call("GET", "/api/plans?kind=" + $("auditionKind").value);
  const select = $("auditionPlan");
  select.replaceChildren();
  if (r.status !== 200) return;
  const name = r.data.columns.indexOf("计划名称");
  const start = r.data.columns.indexOf("开始时间");
  for (const row of r.data.rows) {
    const option = document.createElement("option");
    option.value = row.id;
    option.textContent = [row.cells[start], row.cells[name]].filter((x) => x !== undefined).join("  ");
    select.appendChild(option);
  }
  $("btnAudition").disabled = !admin.session.mayAudition || select.options.length === 0;
}

function showVolume(t) {
  if (admin.volumeBusy || !t.volume) return;
  // Not while the bar is being dragged.
  if (document.activeElement !== $("volLeft")) $("volLeft").value = t.volume.left;
  if (document.activeElement !== $("volRight")) $("volRight").value = t.volume.right;
}

async function sendVolume() {
  admin.volumeBusy = true;
  const r = await call("POST", "/api/volume", { left: Number($("volLeft").value), right: Number($("volRight").value) });
  admin.volumeBusy = false;
  show($("todayMsg"), r.status === 200 ? "" : r.data.error);
}

views.today = {
  enter(session) {
    admin.session = session;
    $("volLeft").disabled = $("volRight").disabled = !session.mayVolume;
    $("auditionKind").disabled = $("auditionPlan").disabled = !session.mayAudition;
    $("btnAudition").disabled = !session.mayAudition;
    $("dismissSelected").disabled = true;
    loadAuditionPlans();
  },
  today(t) {
    showVolume(t);
    $("dismissSelected").disabled = !admin.session || !admin.session.mayDismiss || !state.selectedMessage;
    if (t.planRevision !== admin.planRevision) {
      admin.planRevision = t.planRevision;
      if (admin.session) loadAuditionPlans();
    }
    if (t.logRevision !== admin.logRevision) {
      admin.logRevision = t.logRevision;
      if (isOpen("log")) loadLog(admin.logPage);
    }
  },
};

// ---- 运行日志 ----

async function loadLog(page) {
  const r = await call("GET", "/api/log?view=" + $("logView").value + "&page=" + page);
  if (r.status !== 200) return;
  admin.logPage = page;
  fillTable($("log"), r.data, false);
  pager($("logPager"), page, r.data.more, loadLog);
}

views.log = { open() { loadLog(0); } };

// ---- 系统设置 ----

function showSettings(s) {
  $("setAutorun").checked = s.autorun;
  s.powerSlots.forEach((slot, i) => {
    $("slotOn" + i).checked = slot.on;
    $("slotTime" + i).value = slot.time;
    $("slotTime" + i).disabled = !slot.on;
  });
}

async function loadSettings() {
  const r = await call("GET", "/api/settings");
  if (r.status === 200) showSettings(r.data);
  show($("settingsMsg"), r.status === 200 ? "提示: -" : r.data.error, r.status === 200);
}

function settingsFromForm() {
  return {
    autorun: $("setAutorun").checked,
    powerSlots: slotCaptions.map((_, i) => ({
      action: i < 3 ? "shutdown" : "restart",
      on: $("slotOn" + i).checked,
      time: $("slotTime" + i).value,
    })),
  };
}

// The tab only for whom the page is; the server refuses the others all the same.
function offerTab(name, may) {
  document.querySelector("button[data-view=" + name + "]").hidden = !may;
  if (!may) $("view-" + name).hidden = true;
}

views.settings = { enter(session) { offerTab("settings", session.maySettings); }, open: loadSettings };

// ---- 用户 ----

function roleOptions(select) {
  for (const name of roleNames) {
    const option = document.createElement("option");
    option.value = option.textContent = name;
    select.appendChild(option);
  }
}

function showUserEdit(user) {
  admin.selectedUser = user;
  $("userEdit").hidden = !user;
  if (!user) return;
  $("userEditTitle").textContent = user.name;
  $("userRole").value = user.role;
  $("userPassword").value = $("userConfirm").value = "";
  show($("userEditMsg"), "");
}

async function loadUsers() {
  const r = await call("GET", "/api/users");
  if (r.status !== 200) return;
  const users = r.data.users;
  const list = { columns: ["用户名", "角色"], rows: users.map((u) => ({ id: u.id, cells: [u.name, u.role] })) };
  const selected = admin.selectedUser ? admin.selectedUser.id : "";
  fillTable($("users"), list, true, selected, (id) => {
    showUserEdit(users.find((u) => u.id === id));
    loadUsers();
  });
  // A reload keeps what is being typed for the user still shown; another user is shown anew.
  const found = users.find((u) => u.id === selected) || null;
  if (found && admin.selectedUser && found.id === admin.selectedUser.id) admin.selectedUser = found;
  else showUserEdit(found);
}

async function userChange(path, body, msg) {
  const r = await call("POST", path, body);
  show(msg, r.data.message || r.data.error || (r.status === 200 ? "提示: 保存成功！" : ""), r.status === 200);
  if (r.status === 200) await loadUsers();
  return r.status === 200;
}

views.users = { enter(session) { offerTab("users", session.mayUsers); }, open: loadUsers };

// ---- 审计 ----

async function loadAudit(page) {
  const r = await call("GET", "/api/audit?page=" + page);
  if (r.status !== 200) return;
  admin.auditPage = page;
  // One card a row: the changed rows are long, and a table of them would not fit a phone.
  const list = $("audit");
  list.replaceChildren();
  for (const e of r.data.rows) {
    const li = document.createElement("li");
    const head = document.createElement("div");
    head.className = "head";
    head.textContent = [e.time, e.user, e.address, e.action].filter((x) => x).join("  ");
    li.appendChild(head);
    for (const [caption, text] of [["修改前", e.before], ["修改后", e.after]]) {
      if (!text) continue;
      const line = document.createElement("div");
      line.className = "rows";
      line.textContent = caption + ": " + text;
      li.appendChild(line);
    }
    list.appendChild(li);
  }
  pager($("auditPager"), page, r.data.more, loadAudit);
}

views.audit = { open() { loadAudit(0); } };


function adminSetup() {
  slotCaptions.forEach((caption, i) => {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = "slotOn" + i;
    // Text, not a time input: a browser may show that in 12 hours, against the caption.
    const time = document.createElement("input");
    time.type = "text";
    time.inputMode = "numeric";
    time.required = true;
    time.size = 8;
    time.pattern = "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]";
    time.placeholder = "00:00:00";
    time.id = "slotTime" + i;
    time.setAttribute("aria-label", caption);
    box.addEventListener("change", () => (time.disabled = !box.checked));
    label.append(box, " " + caption + " ", time);
    $("powerSlots").appendChild(label);
  });
  for (const select of document.querySelectorAll(".roles")) roleOptions(select);

  $("volLeft").addEventListener("change", sendVolume);
  $("volRight").addEventListener("change", sendVolume);
  $("auditionKind").addEventListener("change", loadAuditionPlans);
  $("btnAudition").addEventListener("click", async () => {
    const r = await call("POST", "/api/audition", { kind: $("auditionKind").value, id: $("auditionPlan").value });
    show($("todayMsg"), r.status === 200 ? "" : r.data.error);
  });
  $("dismissSelected").addEventListener("click", async () => {
    const r = await call("POST", "/api/messages/dismiss", { id: state.selectedMessage });
    show($("todayMsg"), r.status === 200 ? "" : r.data.error);
  });
  $("logView").addEventListener("change", () => loadLog(0));

  $("settingsForm").addEventListener("submit", async (e) => {
    e.preventDefault();
    const r = await call("POST", "/api/settings", settingsFromForm());
    if (r.data.settings) showSettings(r.data.settings);
    show($("settingsMsg"), [r.data.autorunRefusal, r.data.message || r.data.error].filter((x) => x).join("  "), r.status === 200);
  });
  $("settingsReset").addEventListener("click", () => {
    for (const box of document.querySelectorAll("#settingsForm input[type=checkbox]")) {
      box.checked = false;
      box.dispatchEvent(new Event("change"));
    }
    show($("settingsMsg"), "提示: -", true);
  });

  $("userAdd").addEventListener("submit", async (e) => {
    e.preventDefault();
    const ok = await userChange("/api/users", {
      name: $("newUserName").value, role: $("newUserRole").value,
      password: $("newUserPassword").value, confirm: $("newUserConfirm").value,
    }, $("userAddMsg"));
    $("newUserPassword").value = $("newUserConfirm").value = "";
    if (ok) $("newUserName").value = "";
  });
  $("userSetRole").addEventListener("click", () =>
    userChange("/api/users/role", { id: admin.selectedUser.id, role: $("userRole").value }, $("userEditMsg")));
  $("userSetPassword").addEventListener("click", async () => {
    await userChange("/api/users/password", {
      id: admin.selectedUser.id, password: $("userPassword").value, confirm: $("userConfirm").value,
    }, $("userEditMsg"));
    $("userPassword").value = $("userConfirm").value = "";
  });
  $("userDelete").addEventListener("click", async () => {
    const user = admin.selectedUser;
    if (!confirm("确定要删除用户“" + user.name + "”吗？")) return;
    const msg = $("userAddMsg");
    if (await userChange("/api/users/delete", { id: user.id }, msg)) showUserEdit(null);
  });

  $("passwordForm").addEventListener("submit", async (e) => {
    e.preventDefault();
    const r = await call("POST", "/api/password", {
      old: $("oldPassword").value, password: $("ownPassword").value, confirm: $("ownConfirm").value,
    });
    for (const id of ["oldPassword", "ownPassword", "ownConfirm"]) $(id).value = "";
    show($("passwordMsg"), r.data.message || r.data.error || (r.status === 200 ? "提示: 密码已修改。" : ""), r.status === 200);
  });
}

document.addEventListener("DOMContentLoaded", adminSetup);
