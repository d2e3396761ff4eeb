// The holiday list (节假日禁播) and the day rules (调休与特殊作息): listed as the window lists
// them, and for a user who may, edited through the same editors' calls.
"use strict";

(() => {
  let holidays = null;
  let rules = null;

  function setupHolidays() {
    holidays = rowEditor({
      table: $("holidays"), form: $("holidayForm"), title: $("holidayFormTitle"),
      submit: $("holidayForm").querySelector("button[type=submit]"), msg: $("holidayMsg"),
      bar: $("holidayCommands"), base: "/api/holidays", extra: () => ({}),
      load: () => "/api/holidays",
      values: async (id) => (holidays.list.rows.find((r) => r.id === id) || {}).values || null,
      fill: (v) => { $("holidayName").value = v.name; $("holidayBegin").value = v.begin; $("holidayEnd").value = v.end; },
      clean: () => { $("holidayName").value = ""; },
      collect: () => ({ name: $("holidayName").value, begin: $("holidayBegin").value, end: $("holidayEnd").value }),
      what: () => "排除节假日",
    });
  }

  function showRuleKind() {
    const makeUp = $("ruleKind").value === "makeUp";
    $("ruleWeekdayLabel").hidden = !makeUp;
    $("ruleScheduleLabel").hidden = makeUp;
  }

  function setupRules() {
    ["一", "二", "三", "四", "五", "六", "日"].forEach((d, i) => {
      const option = document.createElement("option");
      option.value = String(i + 1);
      option.textContent = "周" + d;
      $("ruleWeekday").appendChild(option);
    });
    $("ruleKind").addEventListener("change", showRuleKind);
    rules = rowEditor({
      table: $("rules"), form: $("ruleForm"), title: $("ruleFormTitle"),
      submit: $("ruleForm").querySelector("button[type=submit]"), msg: $("ruleMsg"),
      bar: $("ruleCommands"), base: "/api/rules", extra: () => ({}),
      load: () => "/api/rules",
      values: async (id) => (rules.list.rows.find((r) => r.id === id) || {}).values || null,
      fill: (v) => {
        $("ruleName").value = v.name;
        $("ruleKind").value = v.kind;
        $("ruleBegin").value = v.begin;
        $("ruleEnd").value = v.end;
        $("ruleWeekday").value = String(v.weekday);
        $("ruleSchedule").value = v.schedule;
        showRuleKind();
      },
      clean: () => { $("ruleName").value = ""; },
      collect: () => ({
        name: $("ruleName").value, kind: $("ruleKind").value, begin: $("ruleBegin").value,
        end: $("ruleEnd").value, weekday: Number($("ruleWeekday").value), schedule: $("ruleSchedule").value,
      }),
      what: () => "调休与特殊作息",
      loaded: (list) => {
        // The holiday overlap note in brown, as the window shows it.
        for (const td of $("rules").querySelectorAll("td")) td.classList.toggle("note", td.textContent.endsWith("节假日优先）"));
        const choices = $("scheduleChoices");
        choices.replaceChildren();
        for (const s of list.schedules || []) {
          const option = document.createElement("option");
          option.value = s;
          choices.appendChild(option);
        }
      },
    });
    showRuleKind();
  }

  const holidaysChanged = onPlanRevision(() => holidays.reload());
  const rulesChanged = onPlanRevision(() => rules.reload());

  views.holidays = {
    enter(session) { if (!holidays) setupHolidays(); holidays.setMay(!!session.mayEditHolidays); holidays.reload(); },
    today: (t) => holidays && holidaysChanged(t),
  };
  views.rules = {
    enter(session) { if (!rules) setupRules(); rules.setMay(!!session.mayEditRules); rules.reload(); },
    today: (t) => rules && rulesChanged(t),
  };
})();
