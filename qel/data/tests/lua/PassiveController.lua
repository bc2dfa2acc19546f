-- Hooks of a passive block controller data: records each call and asks for one package on start.
PassiveController = {}
PassiveController.calls = {}

function PassiveController.OnStart(body)
    table.insert(PassiveController.calls, "OnStart")
    body:LoadRequest("Scripted", "s.fpk")
end

function PassiveController.OnPostActivate(body)
    table.insert(PassiveController.calls, "OnPostActivate")
end

function PassiveController.OnEnd(body)
    table.insert(PassiveController.calls, "OnEnd")
    body:UnloadRequest("Scripted", "s.fpk")
end
