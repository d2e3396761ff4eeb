// A list of rows that can be selected and, for a user who may, added to and modified in one form
// (filled from the row's typed values, never from its cells), deleted after a confirm in the
// page, enabled and disabled. Rows are named by their id.
"use strict";

// o: table, form, title (the form's heading), submit (its button), msg, bar (where the commands
// go), base ("/api/holidays"), extra() (fields every call carries, e.g. the plan list),
// load() → list, values(id) → typed values or null, fill(values), clean() (after an add),
// collect() → the form's values, what (the list's name in the delete confirm), reset() (the
// form back to adding, optional).
function rowEditor(o) {
  const ed = { selected: "", editing: "", list: { columns: [], rows: [] }, may: false };
  const command = (text, name, run) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = text;
    b.dataset.cmd = name;
    b.addEventListener("click", run);
    o.bar.appendChild(b);
    return b;
  };
  const commands = [
    command("修改", "modify", () => ed.modify(ed.selected)),
    command("删除", "delete", () => ed.askDelete()),
    command("启用", "enable", () => ed.status(true)),
    command("禁用", "disable", () => ed.status(false)),
  ];
  const cancel = document.createElement("button");
  cancel.type = "button";
  cancel.textContent = "取消";
  cancel.hidden = true;
  cancel.addEventListener("click", () => ed.addMode());
  o.submit.after(cancel);

  const confirmBox = document.createElement("div");
  confirmBox.className = "confirm";
  confirmBox.hidden = true;
  confirmBox.setAttribute("role", "alertdialog");
  const question = document.createElement("span");
  const yes = document.createElement("button");
  yes.type = "button";
  yes.textContent = "是";
  yes.dataset.answer = "yes";
  const no = document.createElement("button");
  no.type = "button";
  no.textContent = "否";
  no.dataset.answer = "no";
  confirmBox.append(question, yes, no);
  o.bar.after(confirmBox);
  let deleting = "";
  no.addEventListener("click", () => { confirmBox.hidden = true; deleting = ""; });
  yes.addEventListener("click", async () => {
    confirmBox.hidden = true;
    const id = deleting;
    deleting = "";
    if (!id) return;
    const r = await call("POST", o.base + "/delete", { ...o.extra(), id });
    show(o.msg, r.status === 200 ? "" : r.data.error);
    if (id === ed.editing) ed.addMode();
    ed.reload();
  });

  const cellsOf = (id) => (ed.list.rows.find((r) => r.id === id) || { cells: [] }).cells;
  const refreshCommands = () => {
    o.bar.hidden = !ed.may;
    for (const b of commands) b.disabled = !ed.selected;
  };

  ed.setMay = (may) => {
    ed.may = may;
    o.form.hidden = !may;
    refreshCommands();
  };
  ed.select = (id) => {
    ed.selected = id;
    for (const tr of o.table.querySelectorAll("tbody tr")) tr.classList.toggle("selected", tr.dataset.id === id);
    refreshCommands();
  };
  ed.reload = async () => {
    const r = await call("GET", o.load());
    if (r.status !== 200) return;
    ed.list = r.data;
    if (!ed.list.rows.some((row) => row.id === ed.selected)) ed.selected = "";
    fillTable(o.table, ed.list, true, ed.selected, ed.select);
    refreshCommands();
    if (o.loaded) o.loaded(r.data);
  };
  ed.addMode = () => {
    ed.editing = "";
    o.title.textContent = "添加";
    o.submit.textContent = "添加";
    cancel.hidden = true;
    if (o.reset) o.reset();
  };
  ed.modify = async (id) => {
    if (!ed.may || !id) return;
    const values = await o.values(id);
    if (!values) { show(o.msg, "修改失败！此记录已被删除。"); ed.reload(); return; }
    o.fill(values);
    ed.editing = id;
    o.title.textContent = "修改";
    o.submit.textContent = "修改";
    cancel.hidden = false;
    show(o.msg, "");
    o.form.scrollIntoView({ block: "nearest" });
  };
  ed.askDelete = () => {
    if (!ed.selected) return;
    deleting = ed.selected;
    // The row's name is its first named cell after the number and status.
    const cells = cellsOf(deleting);
    question.textContent = "即将删除【" + o.what() + "】的“" + (cells[2] || "") + "”，删除后不能恢复！选择【是】继续删除，选择【否】取消操作。";
    confirmBox.hidden = false;
  };
  ed.status = async (enabled) => {
    if (!ed.selected) return;
    const r = await call("POST", o.base + "/status", { ...o.extra(), id: ed.selected, enabled });
    show(o.msg, r.status === 200 ? "" : r.data.error);
    ed.reload();
  };
  ed.submitForm = async () => {
    const body = { ...o.collect(), ...o.extra() };
    const modifying = !!ed.editing;
    if (modifying) body.id = ed.editing;
    const r = await call("POST", modifying ? o.base + "/modify" : o.addPath || o.base, body);
    show(o.msg, r.data.message || r.data.error, r.status === 200);
    if (r.status !== 200) return;
    // As the window's editors: closed after a modify, the name cleared after an add.
    if (modifying) ed.addMode();
    if (o.clean) o.clean();
    ed.reload();
  };

  o.form.addEventListener("submit", (e) => { e.preventDefault(); ed.submitForm(); });
  o.table.addEventListener("dblclick", (e) => {
    const tr = e.target.closest("tbody tr");
    if (tr) ed.modify(tr.dataset.id);
  });
  ed.addMode();
  refreshCommands();
  return ed;
}

// Reloads a view's data when the engine's plans, holidays or rules have changed (the live
// "today" event's plan revision), and once when it is first told.
function onPlanRevision(reload) {
  let seen = null;
  return (t) => {
    if (t.planRevision === seen) return;
    seen = t.planRevision;
    reload();
  };
}
